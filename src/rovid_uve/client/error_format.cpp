#include "rovid_uve/client/detail/error_format.hpp"

#include <vector>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"

namespace rovid_uve::detail {

using base::Json;

std::string display_form(const Json& value) { return base::py_str(value); }

namespace error_format {

namespace {

std::string join_lines(std::string_view title, const std::vector<std::string>& entries) {
  std::string out(title);
  for (const auto& entry : entries) {
    out += '\n';
    out += entry;
  }
  return out;
}

std::string location_of(const Json& error) {
  const auto it = error.find("loc");
  if (it == error.end() || it->is_null()) return {};
  if (!it->is_array()) return display_form(*it);
  std::string location;
  for (std::size_t i = 0; i < it->size(); ++i) {
    if (i > 0) location += " -> ";
    location += display_form((*it)[i]);
  }
  return location;
}

std::string member_or(const Json& object, const char* name, std::string_view fallback) {
  const auto it = object.find(name);
  return it == object.end() ? std::string(fallback) : display_form(*it);
}

}  // namespace

std::optional<std::string> format_parsed_error(const Json& parsed) {
  if (parsed.is_object()) return format_error_dict(parsed);
  if (parsed.is_string()) return parsed.get<std::string>();
  if (base::py_truthy(parsed)) return display_form(parsed);
  return std::nullopt;
}

std::string format_error_dict(const Json& body) {
  const auto detail = body.find("detail");
  if (detail != body.end() && detail->is_array()) {
    auto formatted = format_validation_errors(*detail);
    if (formatted && !formatted->empty()) return *formatted;
    return "Validation error: " + display_form(body);
  }
  std::optional<std::string> formatted_details;
  if (const auto details = body.find("details"); details != body.end()) {
    formatted_details = format_error_details(*details);
  }
  const bool has_details = formatted_details && !formatted_details->empty();
  if (const auto message = body.find("message"); message != body.end() && base::py_truthy(*message)) {
    std::string text = display_form(*message);
    if (has_details) text += "\n" + *formatted_details;
    return text;
  }
  if (has_details) return *formatted_details;
  if (!body.empty()) return display_form(body);
  return std::string(DEFAULT_ERROR_MESSAGE);
}

std::optional<std::string> format_error_details(const Json& details) {
  if (details.is_null()) return std::nullopt;
  if (details.is_object()) return format_detail_mapping(details);
  if (details.is_array()) return format_detail_iterable(details);
  return "Details: " + display_form(details);
}

std::optional<std::string> format_detail_mapping(const Json& mapping) {
  if (mapping.empty()) return std::nullopt;
  std::vector<std::string> entries;
  for (const auto& [key, value] : mapping.items()) {
    entries.push_back("  " + key + ": " + display_form(value));
  }
  return join_lines("Details:", entries);
}

std::optional<std::string> format_detail_iterable(const Json& items) {
  if (items.empty()) return std::nullopt;
  std::vector<std::string> entries;
  for (const auto& item : items) {
    if (!item.is_object()) {
      entries.push_back("  - " + display_form(item));
      continue;
    }
    if (item.empty()) {
      entries.push_back("  - {}");
      continue;
    }
    std::string entry = "  - ";
    bool first = true;
    for (const auto& [key, value] : item.items()) {
      if (!first) entry += ", ";
      first = false;
      entry += key + "=" + display_form(value);
    }
    entries.push_back(std::move(entry));
  }
  return join_lines("Details:", entries);
}

std::optional<std::string> format_validation_errors(const Json& errors) {
  if (errors.empty()) return std::nullopt;
  std::vector<std::string> entries;
  for (const auto& error : errors) {
    if (!error.is_object()) {
      entries.push_back("  " + display_form(error));
      continue;
    }
    std::string prefix = location_of(error);
    if (prefix.empty()) prefix = "Field";
    entries.push_back("  " + prefix + ": " + member_or(error, "msg", DEFAULT_ERROR_MESSAGE) + " (" +
                      member_or(error, "type", "unknown") + ")");
  }
  return join_lines("Validation errors:", entries);
}

std::optional<Json> parse_error_body(std::string_view body_text) {
  try {
    Json parsed = base::loads(body_text);
    if (parsed.is_null()) return std::nullopt;
    return parsed;
  } catch (const base::ValueError&) {
    return std::nullopt;
  }
}

std::string error_message_from_body(std::string_view body_text, const std::optional<Json>& parsed) {
  if (!parsed) return std::string(body_text);
  auto formatted = format_parsed_error(*parsed);
  return formatted ? *formatted : std::string(body_text);
}

std::string format_api_error_message(std::string_view message, std::optional<int> status,
                                     const std::optional<std::string>& request_id) {
  std::string text;
  if (status) {
    text = "HTTP " + std::to_string(*status) + ": ";
  }
  text += message;
  if (request_id && !request_id->empty()) text += " (Request ID: " + *request_id + ")";
  return text;
}

}  // namespace error_format
}  // namespace rovid_uve::detail
