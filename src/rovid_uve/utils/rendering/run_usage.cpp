#include "rovid_uve/utils/rendering/run_usage.hpp"

#include <cmath>
#include <limits>

#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/utils/rendering/detail/run_usage_internal.hpp"

namespace rovid_uve {

namespace run_usage_detail {
namespace {

using base::Json;

const std::vector<Json>* as_list(const Json* value) {
  return value && value->is_array() ? &value->get_ref<const Json::array_t&>() : nullptr;
}

// The text form of a model identity in labels.
std::string identity_text(const Json& value) { return base::pytext::text_form(value); }

// Mapping labels nest; outside data may nest deep, so the search stops here.
constexpr int kMaxLabelDepth = 32;

std::optional<std::string> label_value(const Json& value, int depth) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (base::pytext::is_blank(text)) return std::nullopt;
    return base::pytext::strip(text);
  }
  if (value.is_object() && depth < kMaxLabelDepth) {
    for (const char* key : {"model_id", "model_name", "model", "provider"}) {
      if (const Json* nested = item_value(value, key)) {
        if (auto label = label_value(*nested, depth + 1)) return label;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string group_thousands(std::int64_t count) {
  const bool negative = count < 0;
  // The magnitude as unsigned, so the smallest int64 has one too.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  std::string digits = std::to_string(magnitude);
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

namespace {

// The label of one model row: its first set identity, else "unknown-model".
std::string row_label(const Json& row) {
  for (const char* key : {"model_id", "model_name", "provider"}) {
    const Json* value = item_value(row, key);
    if (value && base::py_truthy(*value)) return identity_text(*value);
  }
  return "unknown-model";
}

const Json& details_of(const Json& row, std::string_view key) {
  static const Json empty = Json::object();
  const Json* details = item_value(row, key);
  return details && details->is_object() ? *details : empty;
}

}  // namespace

Detail from_payload(const Json& payload) {
  Detail detail;
  detail.borrowed = &payload;
  detail.output = as_list(detail_value(detail, "output"));
  return detail;
}

Detail from_run(const RunWithOutput& run) {
  Detail detail;
  Json fields = Json::object();
  fields["config"] = run.config ? *run.config : Json(nullptr);
  fields["total_usage"] = run.total_usage ? *run.total_usage : Json(nullptr);
  if (run.model_usage) {
    fields["model_usage"] = Json::array();
    for (const auto& row : *run.model_usage) fields["model_usage"].push_back(row);
  } else {
    fields["model_usage"] = nullptr;
  }
  detail.owned = std::move(fields);
  detail.output = &run.output;
  return detail;
}

const Json* item_value(const Json& item, std::string_view key) {
  if (!item.is_object()) return nullptr;
  const auto it = item.find(key);
  if (it == item.end() || it->is_null()) return nullptr;
  return &*it;
}

const Json* detail_value(const Detail& detail, std::string_view key) {
  if (const Json* value = item_value(detail.fields(), key)) return value;
  if (const Json* data = item_value(detail.fields(), "data")) return item_value(*data, key);
  return nullptr;
}

std::optional<std::int64_t> int_value(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_integer()) {
    if (value->is_number_unsigned()) {
      const auto u = value->get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    return value->get<std::int64_t>();
  }
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // Whole numbers within the range of a count; others show as "-".
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::string format_token_count(const Json* value) {
  if (const auto count = int_value(value)) return group_thousands(*count);
  if (value && value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    if (!text.empty() && text.find_first_not_of('*') == std::string::npos) return text;
  }
  return "-";
}

std::vector<Json> usage_rows(const Json* value) {
  std::vector<Json> rows;
  if (const auto* list = as_list(value)) {
    for (const auto& element : *list) {
      if (element.is_object()) rows.push_back(element);
    }
  }
  return rows;
}

bool all_zero_token_rows(const std::vector<Json>& rows) {
  bool seen = false;
  for (const auto& row : rows) {
    for (const auto key : TOKEN_COUNT_KEYS) {
      const auto count = int_value(item_value(row, key));
      if (!count) continue;
      if (*count != 0) return false;
      seen = true;
    }
  }
  return seen;
}

std::vector<UsageRow> token_usage_rows(const Json& row, bool include_details) {
  const Json* input = item_value(row, "input_tokens");
  const Json* output = item_value(row, "output_tokens");
  std::vector<UsageRow> rows;
  rows.emplace_back("Input", format_token_count(input));
  if (include_details) {
    if (const auto cached = int_value(item_value(details_of(row, "input_token_details"), "cache_read"))) {
      rows.emplace_back("Cached", group_thousands(*cached));
      if (const auto in = int_value(input)) rows.emplace_back("Uncached", group_thousands(std::max<std::int64_t>(*in - *cached, 0)));
    }
  }
  rows.emplace_back("Output", format_token_count(output));
  if (include_details) {
    if (const auto reasoning = int_value(item_value(details_of(row, "output_token_details"), "reasoning"))) {
      rows.emplace_back("Reasoning", group_thousands(*reasoning));
      if (const auto out = int_value(output)) rows.emplace_back("Response", group_thousands(std::max<std::int64_t>(*out - *reasoning, 0)));
    }
  }
  rows.emplace_back("Total", format_token_count(item_value(row, "total_tokens")));
  return rows;
}

std::optional<std::string> model_label_value(const Json& value) { return label_value(value, 0); }

std::string usage_model_label(const Detail& detail, const Json& fallback_model) {
  if (const Json* config = detail_value(detail, "config"); config && config->is_object()) {
    for (const char* key : {"model", "provider"}) {
      if (const Json* value = item_value(*config, key)) {
        if (auto label = model_label_value(*value)) return *label;
      }
    }
  }
  for (const char* key : {"model_id", "model_name", "model", "provider"}) {
    if (const Json* value = detail_value(detail, key)) {
      if (auto label = model_label_value(*value)) return *label;
    }
  }
  if (auto label = model_label_value(fallback_model)) return *label + std::string(ESTIMATED_MODEL_SUFFIX);
  return "unknown model";
}

std::optional<Json> extract_total_usage(const Detail& detail) {
  const Json* top = detail_value(detail, "total_usage");
  if (top && top->is_object()) return *top;
  if (!detail.output) return std::nullopt;
  for (auto it = detail.output->rbegin(); it != detail.output->rend(); ++it) {
    const Json* own = item_value(*it, "total_usage");
    if (own && own->is_object()) return *own;
    if (const Json* metadata = item_value(*it, "metadata")) {
      const Json* nested = item_value(*metadata, "total_usage");
      if (nested && nested->is_object()) return *nested;
    }
  }
  return std::nullopt;
}

std::vector<Json> extract_model_usage(const Detail& detail) {
  std::vector<Json> rows = usage_rows(detail_value(detail, "model_usage"));
  if (!rows.empty() && !all_zero_token_rows(rows)) return rows;
  if (!detail.output) return rows;
  for (auto it = detail.output->rbegin(); it != detail.output->rend(); ++it) {
    if (!it->is_object()) continue;
    auto own = usage_rows(item_value(*it, "model_usage"));
    if (!own.empty()) return own;
    if (const Json* metadata = item_value(*it, "metadata")) {
      auto nested = usage_rows(item_value(*metadata, "model_usage"));
      if (!nested.empty()) return nested;
    }
  }
  return rows;
}

}  // namespace run_usage_detail

namespace {

using base::Json;
namespace d = run_usage_detail;

std::optional<std::string> total_summary(const d::Detail& detail) {
  const auto usage = d::extract_total_usage(detail);
  if (!usage || usage->empty()) return std::nullopt;
  return "input " + d::format_token_count(d::item_value(*usage, "input_tokens")) + " | output " +
         d::format_token_count(d::item_value(*usage, "output_tokens")) + " | total " +
         d::format_token_count(d::item_value(*usage, "total_tokens"));
}

std::vector<UsageRow> total_rows(const d::Detail& detail) {
  const auto usage = d::extract_total_usage(detail);
  if (!usage || usage->empty()) return {};
  return d::token_usage_rows(*usage, false);
}

std::vector<UsageSection> sections(const d::Detail& detail, const ModelUsageOptions& options) {
  std::vector<UsageSection> out;
  for (const auto& row : d::extract_model_usage(detail)) {
    out.emplace_back(d::row_label(row), d::token_usage_rows(row, true));
  }
  if (!out.empty()) return out;
  const auto usage = d::extract_total_usage(detail);
  if (usage && !usage->empty()) {
    out.emplace_back(d::usage_model_label(detail, options.fallback_model), d::token_usage_rows(*usage, false));
  }
  return out;
}

// " (cached 500, uncached 200)" when both the count and its part are whole
// numbers; nothing otherwise.
std::string breakdown(const Json& row, const char* count_key, const char* details_key, const char* part_key,
                      const char* part_name, const char* rest_name) {
  const auto total = d::int_value(d::item_value(row, count_key));
  const Json* details = d::item_value(row, details_key);
  const auto part = details && details->is_object() ? d::int_value(d::item_value(*details, part_key)) : std::nullopt;
  if (!total || !part) return {};
  return std::string(" (") + part_name + " " + d::group_thousands(*part) + ", " + rest_name + " " +
         d::group_thousands(std::max<std::int64_t>(*total - *part, 0)) + ")";
}

std::vector<std::string> model_summary(const d::Detail& detail) {
  std::vector<std::string> lines;
  for (const auto& row : d::extract_model_usage(detail)) {
    std::string line = d::row_label(row);
    line += " | input " + d::format_token_count(d::item_value(row, "input_tokens"));
    line += breakdown(row, "input_tokens", "input_token_details", "cache_read", "cached", "uncached");
    line += " | output " + d::format_token_count(d::item_value(row, "output_tokens"));
    line += breakdown(row, "output_tokens", "output_token_details", "reasoning", "reasoning", "response");
    line += " | total " + d::format_token_count(d::item_value(row, "total_tokens"));
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

bool is_detail_usage_label(std::string_view label) noexcept {
  for (const auto detail_label : DETAIL_USAGE_LABELS) {
    if (detail_label == label) return true;
  }
  return false;
}

std::optional<Json> extract_total_usage(const Json& detail) { return d::extract_total_usage(d::from_payload(detail)); }
std::optional<Json> extract_total_usage(const RunWithOutput& detail) { return d::extract_total_usage(d::from_run(detail)); }
std::vector<Json> extract_model_usage(const Json& detail) { return d::extract_model_usage(d::from_payload(detail)); }
std::vector<Json> extract_model_usage(const RunWithOutput& detail) { return d::extract_model_usage(d::from_run(detail)); }
std::optional<std::string> format_total_usage_summary(const Json& detail) { return total_summary(d::from_payload(detail)); }
std::optional<std::string> format_total_usage_summary(const RunWithOutput& detail) { return total_summary(d::from_run(detail)); }
std::vector<UsageRow> format_total_usage_rows(const Json& detail) { return total_rows(d::from_payload(detail)); }
std::vector<UsageRow> format_total_usage_rows(const RunWithOutput& detail) { return total_rows(d::from_run(detail)); }
std::vector<UsageSection> format_model_usage_sections(const Json& detail, const ModelUsageOptions& options) {
  return sections(d::from_payload(detail), options);
}
std::vector<UsageSection> format_model_usage_sections(const RunWithOutput& detail, const ModelUsageOptions& options) {
  return sections(d::from_run(detail), options);
}
std::vector<std::string> format_model_usage_summary(const Json& detail) { return model_summary(d::from_payload(detail)); }
std::vector<std::string> format_model_usage_summary(const RunWithOutput& detail) { return model_summary(d::from_run(detail)); }

}  // namespace rovid_uve
