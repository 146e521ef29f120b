#include "rovid_uve/models/agent_runs.hpp"

#include <cstdio>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/utf8.hpp"
#include "rovid_uve/utils/general.hpp"

namespace rovid_uve {
namespace {

using record_fields::Reader;
namespace rf = record_fields;

std::string as_run_status(const base::Json& v) { return rf::as_choice(v, kRunStatuses); }
std::string as_run_type(const base::Json& v) { return rf::as_choice(v, kRunTypes); }

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::string pad2(std::int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
  return buf;
}

// The summary fields, in declaration order, with the completed_at rule.
struct SummaryFields {
  std::optional<std::string> id, agent_id, run_type, schedule_id, status, input;
  std::optional<base::DateTime> started_at, completed_at, created_at, updated_at;
  std::optional<base::Json> config;

  void read(Reader& r) {
    id = r.required("id", rf::as_uuid);
    agent_id = r.required("agent_id", rf::as_uuid);
    run_type = r.required("run_type", as_run_type);
    schedule_id = r.optional("schedule_id", rf::as_uuid);
    status = r.required("status", as_run_status);
    started_at = r.required("started_at", rf::as_datetime);
    completed_at = r.optional("completed_at", rf::as_datetime);
    if (completed_at && started_at) {
      try {
        if (*completed_at < *started_at) {
          r.fail("completed_at", "Value error, completed_at must be after started_at");
          completed_at.reset();
        }
      } catch (const base::TypeError& e) {
        // One of the two has an offset and the other none.
        r.fail("completed_at", std::string("Type error, ") + e.what(), "type_error");
        completed_at.reset();
      }
    }
    input = r.optional("input", rf::as_text);
    config = r.optional("config", rf::as_mapping);
    created_at = r.required("created_at", rf::as_datetime);
    updated_at = r.required("updated_at", rf::as_datetime);
  }

  RunSummary build(const Reader& r) && {
    return RunSummary{*std::move(id),        *std::move(agent_id), *std::move(run_type),
                      std::move(schedule_id), *std::move(status),  *started_at,
                      completed_at,           std::move(input),     std::move(config),
                      *created_at,            *updated_at,          r.fields_set()};
  }
};

std::vector<base::Json> normalize_output(const base::Json& v) {
  if (v.is_null()) return {};
  return rf::as_mapping_list(v);
}

// mapping.get(key, {}) of a value that must be a mapping.
const base::Json& get_mapping(const base::Json& holder, const char* key) {
  static const base::Json kEmpty = base::Json::object();
  const auto it = holder.find(key);
  if (it == holder.end()) return kEmpty;
  if (!it->is_object()) {
    throw base::AttributeError("'" + base::py_type_name(*it) + "' object has no attribute 'get'");
  }
  return *it;
}

// The text under `key`, or "" when absent (a value that is no text compares
// unequal to every filter).
std::optional<std::string> get_text(const base::Json& holder, const char* key) {
  const auto it = holder.find(key);
  if (it == holder.end()) return std::string();
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool event_or_kind_matches(const base::Json& source, std::string_view filter) {
  const auto event_type = get_text(source, "event_type");
  const auto kind = get_text(get_mapping(source, "metadata"), "kind");
  return (event_type && *event_type == filter) || (kind && *kind == filter);
}

const std::string kRuleEq(80, '=');
const std::string kRuleDash(80, '-');

std::string opt_repr(const std::optional<std::string>& v) {
  return v ? base::py_repr(*v) : "None";
}

}  // namespace

bool is_run_status(std::string_view text) noexcept {
  for (const auto s : kRunStatuses) {
    if (s == text) return true;
  }
  return false;
}

std::string format_hms(std::chrono::microseconds span) {
  const std::int64_t t = span.count() / 1'000'000;  // toward zero
  const std::int64_t hours = floor_div(t, 3600);
  const std::int64_t rest = t - hours * 3600;
  const std::int64_t minutes = rest / 60;
  const std::int64_t seconds = rest - minutes * 60;
  return pad2(hours) + ":" + pad2(minutes) + ":" + pad2(seconds);
}

RunSummary RunSummary::from_json(const base::Json& source) {
  Reader r(source, "RunSummary");
  SummaryFields f;
  f.read(r);
  r.finish();
  return std::move(f).build(r);
}

std::optional<std::chrono::microseconds> RunSummary::duration() const {
  if (!completed_at) return std::nullopt;
  return *completed_at - started_at;
}

std::string RunSummary::duration_formatted() const {
  const auto span = duration();
  if (!span) return std::string(kNoValue);
  return format_hms(*span);
}

std::string RunSummary::input_preview(std::int64_t max_length) const {
  if (!input || input->empty()) return std::string(kNoValue);
  std::string preview;
  for (const auto& word : split_whitespace(*input)) {
    if (!preview.empty()) preview += ' ';
    preview += word;
  }
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(0, max_length));
  if (base::utf8::length(preview) <= limit) return preview;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < limit; ++i) base::utf8::decode(preview, pos);
  return preview.substr(0, pos) + "\u2026";
}

RunWithOutput RunWithOutput::from_json(const base::Json& source) {
  Reader r(source, "RunWithOutput");
  SummaryFields f;
  f.read(r);
  auto output = r.with_default("output", normalize_output, std::vector<base::Json>{});
  auto total_usage = r.optional("total_usage", rf::as_mapping);
  auto model_usage = r.optional("model_usage", rf::as_mapping_list);
  r.finish();
  RunWithOutput run{std::move(f).build(r), std::move(output), std::move(total_usage),
                    std::move(model_usage)};
  return run;
}

RunsPage RunsPage::from_json(const base::Json& source) {
  Reader r(source, "RunsPage");
  auto data = r.required("data", [](const base::Json& v) { return rf::as_record_list(v, RunSummary::from_json); });
  auto total = r.required("total", [](const base::Json& v) { return rf::at_least(rf::as_int(v), 0); });
  auto page = r.required("page", [](const base::Json& v) { return rf::at_least(rf::as_int(v), 1); });
  auto limit = r.required("limit", [](const base::Json& v) {
    return rf::at_most(rf::at_least(rf::as_int(v), 1), 100);
  });
  auto has_next = r.required("has_next", rf::as_bool);
  auto has_prev = r.required("has_prev", rf::as_bool);
  r.finish();
  RunsPage result = create(*std::move(data), *total, *page, *limit, *has_next, *has_prev);
  result.model_fields_set = r.fields_set();
  return result;
}

RunsPage RunsPage::create(std::vector<RunSummary> data, std::int64_t total, std::int64_t page,
                          std::int64_t limit, bool has_next, bool has_prev) {
  base::FieldErrors errors("RunsPage");
  if (total < 0) errors.add("total", "Input should be greater than or equal to 0", "greater_than_equal");
  if (page < 1) errors.add("page", "Input should be greater than or equal to 1", "greater_than_equal");
  if (limit < 1) {
    errors.add("limit", "Input should be greater than or equal to 1", "greater_than_equal");
  } else if (limit > 100) {
    errors.add("limit", "Input should be less than or equal to 100", "less_than_equal");
  }
  errors.raise_if_any();
  if (has_next) {
    // page * limit >= total, without overflow (an overflowing product is large).
    std::int64_t product = 0;
    const bool overflow = __builtin_mul_overflow(page, limit, &product);
    if (overflow || product >= total) {
      errors.add("", "Value error, has_next inconsistency: page * limit must be < total when has_next is True");
      errors.raise_if_any();
    }
  }
  FieldsSet all{"data", "total", "page", "limit", "has_next", "has_prev"};
  return RunsPage{std::move(data), total, page, limit, has_next, has_prev, std::move(all)};
}

// --- run result ----------------------------------------------------------------

TokenUsage::TokenUsage(std::int64_t input, std::int64_t output, std::int64_t total,
                       std::int64_t cache_read, std::int64_t audio, std::int64_t reasoning)
    : input_tokens(input),
      output_tokens(output),
      total_tokens(total),
      cache_read_tokens(cache_read),
      audio_tokens(audio),
      reasoning_tokens(reasoning) {
  if (total_tokens == 0) total_tokens = input_tokens + output_tokens;
}

double TokenUsage::cache_hit_rate() const noexcept {
  if (input_tokens == 0) return 0.0;
  return static_cast<double>(cache_read_tokens) / static_cast<double>(input_tokens) * 100;
}

std::string TokenUsage::repr() const {
  return "TokenUsage(input_tokens=" + std::to_string(input_tokens) +
         ", output_tokens=" + std::to_string(output_tokens) +
         ", total_tokens=" + std::to_string(total_tokens) +
         ", cache_read_tokens=" + std::to_string(cache_read_tokens) +
         ", audio_tokens=" + std::to_string(audio_tokens) +
         ", reasoning_tokens=" + std::to_string(reasoning_tokens) + ")";
}

std::string ExecutionStep::repr() const {
  return "ExecutionStep(step_id=" + base::py_repr(step_id) + ", kind=" + base::py_repr(kind) +
         ", status=" + base::py_repr(status) +
         ", duration_seconds=" + base::py_float_repr(duration_seconds) +
         ", usage=" + (usage ? usage->repr() : "None") + ", tool_name=" + opt_repr(tool_name) +
         ", tool_args=" + (tool_args ? base::py_repr(*tool_args) : "None") +
         ", tool_output=" + opt_repr(tool_output) + ", tool_execution_time=" +
         (tool_execution_time ? base::py_float_repr(*tool_execution_time) : "None") + ")";
}

std::string AgentRunResult::repr() const {
  std::string steps_text = "[";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) steps_text += ", ";
    steps_text += steps[i].repr();
  }
  steps_text += "]";
  base::Json tree = base::Json::array();
  for (const auto& line : execution_tree) tree.push_back(line);
  base::Json events_json = base::Json::array();
  for (const auto& e : events) events_json.push_back(e);
  return "AgentRunResult(text=" + base::py_repr(text) + ", usage=" + usage.repr() +
         ", steps=" + steps_text + ", execution_tree=" + base::py_repr(tree) +
         ", events=" + base::py_repr(events_json) + ", agent_name=" + base::py_repr(agent_name) +
         ", model=" + base::py_repr(model) + ", run_id=" + base::py_repr(run_id) +
         ", request_id=" + base::py_repr(request_id) +
         ", duration_seconds=" + base::py_float_repr(duration_seconds) +
         ", created_at=" + base::py_repr(created_at) + ")";
}

std::ostream& operator<<(std::ostream& out, const AgentRunResult& result) {
  return out << result.text;
}

std::string AgentRunResult::get_event_type(const base::Json& event) {
  if (!event.is_object()) {
    throw base::AttributeError("'" + base::py_type_name(event) + "' object has no attribute 'get'");
  }
  if (const auto it = event.find("type"); it != event.end() && base::py_truthy(*it)) {
    return base::py_str(*it);
  }
  if (const auto it = event.find("event_type"); it != event.end() && base::py_truthy(*it)) {
    return "direct_event";
  }
  return "unknown";
}

bool AgentRunResult::matches_filter(const base::Json& event, std::string_view event_type,
                                    std::string_view event_filter) {
  if (event_type == "event") return event_or_kind_matches(get_mapping(event, "event"), event_filter);
  if (event_type == "direct_event") return event_or_kind_matches(event, event_filter);
  // A "type" that is no text (a number, say) never equals a filter text.
  if (const auto it = event.find("type"); it != event.end() && base::py_truthy(*it) && !it->is_string()) {
    return false;
  }
  return event_filter == event_type;
}

void AgentRunResult::print_event_header(std::optional<std::int64_t> limit,
                                        const std::optional<std::string>& event_filter,
                                        std::ostream& out) const {
  out << kRuleEq << "\n";
  out << "SSE EVENTS (" << events.size() << " total)\n";
  if (limit && *limit != 0) {
    out << "Showing first " << std::min<std::int64_t>(*limit, static_cast<std::int64_t>(events.size()))
        << " events\n";
  }
  if (event_filter && !event_filter->empty()) out << "Filter: " << *event_filter << "\n";
  out << kRuleEq << "\n";
}

void AgentRunResult::print_events(std::optional<std::int64_t> limit,
                                  std::optional<std::string> event_filter,
                                  std::shared_ptr<console::IOStreams> io) const {
  if (!io) io = console::process_io();
  std::ostream& out = io->out();
  const bool limited = limit && *limit != 0;
  const bool filtered = event_filter && !event_filter->empty();
  // events[:limit], a negative limit counting from the end as a slice does.
  std::size_t count = events.size();
  if (limited) {
    const auto n = static_cast<std::int64_t>(events.size());
    const std::int64_t stop = *limit >= 0 ? std::min(*limit, n) : std::max<std::int64_t>(0, n + *limit);
    count = static_cast<std::size_t>(stop);
  }
  print_event_header(limit, event_filter, out);
  std::size_t matched = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const base::Json& event = events[i];
    const std::string event_type = get_event_type(event);
    if (filtered && !matches_filter(event, event_type, *event_filter)) continue;
    ++matched;
    const auto own = event.find("event_type");
    const std::string shown = own != event.end() ? base::py_str(*own) : event_type;
    out << "\n[Event " << (i + 1) << "] Type: " << shown << "\n";
    out << kRuleDash << "\n";
    out << base::dumps(event, {.indent = 2}) << "\n";
  }
  if (filtered) {
    out << "\n" << kRuleEq << "\n";
    out << "Matched " << matched << " events with filter '" << *event_filter << "'\n";
  }
  out << kRuleEq << "\n";
  out.flush();
}

}  // namespace rovid_uve
