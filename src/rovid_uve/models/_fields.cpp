#include "rovid_uve/models/_fields.hpp"

#include <algorithm>
#include <cctype>

namespace rovid_uve::record_fields {

std::string literal_message(std::string_view literal) {
  return "Input should be '" + std::string(literal) + "'";
}

void require_mapping(const base::Json& data, const std::string& title) {
  if (data.is_object()) return;
  throw base::RecordValidationError(title, {{"", std::string(kDictType), "dict_type"}});
}

bool require_key(base::FieldErrors& errors, const base::Json& data, const std::string& key) {
  if (data.contains(key)) return true;
  errors.add(key, std::string(kFieldRequired), "missing");
  return false;
}

void check_literal(base::FieldErrors& errors, const base::Json& data, const std::string& key,
                   std::string_view literal) {
  auto it = data.find(key);
  if (it == data.end()) return;
  if (!it->is_string() || it->get_ref<const std::string&>() != literal) {
    errors.add(key, literal_message(literal), "literal_error");
  }
}

std::optional<bool> lax_bool(const base::Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n == 0 || n == 1) return n == 1;
    return std::nullopt;
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (d == 0.0 || d == 1.0) return d == 1.0;
    return std::nullopt;
  }
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* t : {"1", "on", "t", "true", "y", "yes"}) {
      if (text == t) return true;
    }
    for (const char* f : {"0", "off", "f", "false", "n", "no"}) {
      if (text == f) return false;
    }
  }
  return std::nullopt;
}

std::string_view strip_whitespace(std::string_view text) {
  auto is_space = [](char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
  };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace rovid_uve::record_fields
