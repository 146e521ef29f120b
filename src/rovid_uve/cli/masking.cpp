#include "rovid_uve/cli/masking.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/pyrepr.hpp"
#include "base/utf8.hpp"
#include "http/url.hpp"

namespace rovid_uve::cli {

namespace {

// (length bound, characters shown at each end); longer texts show 4.
constexpr std::pair<std::size_t, std::size_t> kRevealBuckets[] = {{6, 1}, {10, 2}, {14, 3}};
constexpr std::size_t kRevealMax = 4;
constexpr std::size_t kMiddleMin = 2;
constexpr std::size_t kMiddleMax = 12;

void check_depth(int depth) {
  if (depth > base::kMaxJsonDepth)
    throw base::ValueError("Cannot mask a payload nested deeper than " + std::to_string(base::kMaxJsonDepth) +
                           " levels");
}

Json mask_any_at(const Json& value, const MaskFields& mask_fields, int depth);

Json mask_dict_value_at(std::string_view key, const Json& raw, const MaskFields& mask_fields, int depth);

Json mask_skill_value_at(const Json& value, const MaskFields& mask_fields, int depth) {
  check_depth(depth);
  if (value.is_string()) return mask_skill_url(value.get_ref<const std::string&>());
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(mask_skill_value_at(item, mask_fields, depth + 1));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, item] : value.items()) {
      const std::string lowered = base::ascii::lower(key);
      if ((lowered == "source" || lowered == "url") && item.is_string()) {
        out[key] = mask_skill_url(item.get_ref<const std::string&>());
      } else {
        out[key] = mask_any_at(item, mask_fields, depth + 1);
      }
    }
    return out;
  }
  return mask_any_at(value, mask_fields, depth);
}

Json mask_dict_value_at(std::string_view key, const Json& raw, const MaskFields& mask_fields, int depth) {
  if (base::ascii::lower(key) == "skills") return mask_skill_value_at(raw, mask_fields, depth + 1);
  if (is_sensitive_field(key, mask_fields) && !raw.is_null()) {
    if (raw.is_object() || raw.is_array()) return mask_any_at(raw, mask_fields, depth + 1);
    return mask_value(raw);
  }
  return mask_any_at(raw, mask_fields, depth + 1);
}

Json mask_any_at(const Json& value, const MaskFields& mask_fields, int depth) {
  check_depth(depth);
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, item] : value.items()) out[key] = mask_dict_value_at(key, item, mask_fields, depth);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(mask_any_at(item, mask_fields, depth + 1));
    return out;
  }
  return value;
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r\f\v");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

MaskFields resolve_mask_fields(const MaskSettings& settings) {
  if (!settings.enabled) return {};
  return settings.fields;
}

Json mask_payload(const Json& payload, const MaskSettings& settings) {
  const MaskFields fields = resolve_mask_fields(settings);
  if (fields.empty()) return payload;
  return mask_any(payload, fields);
}

Json mask_rows(const Json& rows, const MaskSettings& settings) {
  const MaskFields fields = resolve_mask_fields(settings);
  if (fields.empty() || !rows.is_array()) return rows;
  Json out = Json::array();
  for (const auto& row : rows) out.push_back(maybe_mask_row(row, fields));
  return out;
}

Json maybe_mask_row(const Json& row, const MaskFields& mask_fields) {
  if (mask_fields.empty()) return row;
  return mask_any(row, mask_fields);
}

Json mask_any(const Json& value, const MaskFields& mask_fields) { return mask_any_at(value, mask_fields, 0); }

Json mask_dict_value(std::string_view key, const Json& raw, const MaskFields& mask_fields) {
  return mask_dict_value_at(key, raw, mask_fields, 0);
}

Json mask_skill_value(const Json& value, const MaskFields& mask_fields) {
  return mask_skill_value_at(value, mask_fields, 0);
}

bool is_sensitive_field(std::string_view key, const MaskFields& mask_fields) {
  const std::string lowered = base::ascii::lower(key);
  if (mask_fields.contains(lowered)) return true;
  return std::any_of(mask_fields.begin(), mask_fields.end(),
                     [&](const std::string& field) { return lowered.find(field) != std::string::npos; });
}

std::string mask_value(const Json& raw) {
  const std::string text = raw.is_string() ? raw.get<std::string>() : base::py_str(raw);
  // Code point offsets, so that multi-byte characters are never cut.
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size();) {
    starts.push_back(pos);
    base::utf8::decode(text, pos);
  }
  const std::size_t length = starts.size();
  if (length == 0) return {};
  if (length <= 2) return std::string(length, '*');
  std::size_t side = kRevealMax;
  for (const auto& [bound, reveal] : kRevealBuckets) {
    if (length <= bound) {
      side = reveal;
      break;
    }
  }
  const std::size_t middle = std::min(kMiddleMax, std::max(kMiddleMin, length - std::min(length, 2 * side)));
  return text.substr(0, starts[side]) + std::string(middle, '*') + text.substr(starts[length - side]);
}

std::string mask_api_key_display(const std::optional<std::string>& value) {
  if (!value || value->empty()) return {};
  return mask_value(Json(*value));
}

std::string mask_skill_url_query(std::string_view query) {
  std::string out;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    const auto amp = query.find('&', start);
    const std::string_view piece =
        query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    std::string name, value;
    if (const auto eq = piece.find('='); eq != std::string_view::npos) {
      name = trim(piece.substr(0, eq));
      value = trim(piece.substr(eq + 1));
    } else {
      name = trim(piece);
    }
    if (!first) out += '&';
    first = false;
    if (SENSITIVE_QUERY_PARAMS().contains(base::ascii::lower(name))) {
      out += name + "=***";
    } else if (!value.empty()) {
      out += name + "=" + value;
    } else {
      out += name;
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return out;
}

std::string mask_skill_url(std::string_view raw_url) {
  http::SplitUrl parts;
  try {
    parts = http::urlsplit(raw_url);
  } catch (const base::ValueError&) {
    return mask_value(Json(std::string(raw_url)));
  }
  if (parts.scheme.empty()) return mask_value(Json(std::string(raw_url)));
  if (const auto at = parts.netloc.rfind('@'); at != std::string::npos)
    parts.netloc = "***@" + parts.netloc.substr(at + 1);
  if (!parts.query.empty()) parts.query = mask_skill_url_query(parts.query);
  if (!parts.fragment.empty() && parts.fragment.find('=') != std::string::npos)
    parts.fragment = mask_skill_url_query(parts.fragment);
  return http::urlunsplit(parts);
}

}  // namespace rovid_uve::cli
