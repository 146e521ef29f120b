#include "rovid_uve/utils/resource_refs.hpp"
#include "rovid_uve/utils/detail/resource_refs_internal.hpp"

#include <string>

#include "base/ascii.hpp"
#include "base/errors.hpp"
#include "base/utf8.hpp"

namespace rovid_uve {
namespace {

void remove_all(std::string& text, std::string_view what) {
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) {
    text.erase(pos, what.size());
  }
}

bool is_name_char(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The value of an object's attribute, when the object has it.
std::optional<base::Json> object_attribute(const ObjectView& object, std::string_view name) {
  try {
    auto attr = object.get_attribute(name);
    if (!attr) return std::nullopt;
    return attr->value;
  } catch (const base::AttributeError&) {
    return std::nullopt;
  }
}

std::string field_of(const RefItem& item, std::string_view field) {
  if (item.value().is_string() && !item.object()) return item.value().get<std::string>();
  if (item.object()) {
    if (auto v = object_attribute(*item.object(), field)) return pytext::text_form(*v);
  } else if (item.value().is_object() && item.value().contains(field)) {
    return pytext::text_form(item.value().at(std::string(field)));
  }
  return item.text_form();
}

std::vector<RefItem> items_of(const base::Json& items) {
  std::vector<RefItem> out;
  if (items.is_array()) {
    for (const auto& item : items) out.emplace_back(item);
  }
  return out;
}

}  // namespace

bool is_uuid(std::string_view value) noexcept {
  try {
    std::string text(value);
    remove_all(text, "urn:");
    remove_all(text, "uuid:");
    std::size_t first = text.find_first_not_of("{}");
    if (first == std::string::npos) return false;
    std::size_t last = text.find_last_not_of("{}");
    text = text.substr(first, last - first + 1);
    std::size_t digits = 0;
    for (char c : text) {
      if (c == '-') continue;
      if (!base::ascii::is_hex(c)) return false;
      ++digits;
    }
    return digits == 32;
  } catch (...) {
    return false;
  }
}

std::string RefItem::text_form() const {
  if (object_) return object_->repr();
  return pytext::text_form(value_);
}

std::optional<std::string> _extract_id_from_item(const RefItem& item, bool skip_missing) {
  if (!item.object() && item.value().is_string()) return item.value().get<std::string>();
  if (item.object()) {
    if (auto v = object_attribute(*item.object(), "id")) return pytext::text_form(*v);
  } else if (item.value().is_object() && item.value().contains("id")) {
    return pytext::text_form(item.value().at("id"));
  }
  if (skip_missing) return std::nullopt;
  return item.text_form();
}

std::vector<std::string> extract_ids(const std::optional<std::vector<RefItem>>& items) {
  std::vector<std::string> out;
  if (!items) return out;
  for (const auto& item : *items) out.push_back(*_extract_id_from_item(item, false));
  return out;
}

std::vector<std::string> extract_ids(const base::Json& items) {
  return extract_ids(std::optional<std::vector<RefItem>>(items_of(items)));
}

std::vector<std::string> extract_names(const std::optional<std::vector<RefItem>>& items) {
  std::vector<std::string> out;
  if (!items) return out;
  for (const auto& item : *items) out.push_back(field_of(item, "name"));
  return out;
}

std::vector<std::string> extract_names(const base::Json& items) {
  return extract_names(std::optional<std::vector<RefItem>>(items_of(items)));
}

namespace refs_detail {
bool name_contains(std::string_view haystack, std::string_view needle, bool case_sensitive) {
  if (case_sensitive) return haystack.find(needle) != std::string_view::npos;
  return pytext::lower(haystack).find(pytext::lower(needle)) != std::string::npos;
}
}  // namespace refs_detail

std::string sanitize_name(std::string_view name) {
  const std::string trimmed = pytext::strip(name);
  // Replace every character (a whole code point) outside the allowed set by
  // "-", collapsing runs of "-" as we go.
  std::string out;
  std::size_t pos = 0;
  while (pos < trimmed.size()) {
    const char c = trimmed[pos];
    char add;
    if (static_cast<unsigned char>(c) < 0x80) {
      add = is_name_char(c) ? c : '-';
      ++pos;
    } else {
      base::utf8::decode(trimmed, pos);
      add = '-';
    }
    if (add == '-' && !out.empty() && out.back() == '-') continue;
    out += add;
  }
  for (auto& ch : out) ch = base::ascii::to_lower(ch);
  const auto first = out.find_first_not_of('-');
  if (first == std::string::npos) return {};
  const auto last = out.find_last_not_of('-');
  return out.substr(first, last - first + 1);
}

std::string validate_name_format(const std::optional<std::string>& name,
                                 std::string_view resource_type) {
  const std::string key = pytext::lower(resource_type);
  std::string display;
  if (key == "agent") display = "Agent";
  else if (key == "tool") display = "Tool";
  else if (key == "mcp") display = "MCP";
  else display = pytext::title(resource_type);

  if (!name || pytext::is_blank(*name)) throw base::ValueError(display + " name cannot be empty");
  std::string cleaned = pytext::strip(*name);
  if (pytext::length(cleaned) > 100) {
    throw base::ValueError(display + " name cannot be longer than 100 characters");
  }
  for (char c : cleaned) {
    if (!is_name_char(c)) {
      throw base::ValueError(display +
                             " name can only contain letters, numbers, hyphens, and underscores");
    }
  }
  return cleaned;
}

void validate_name_uniqueness(std::string_view name, const std::vector<std::string>& existing_names,
                              std::string_view resource_type) {
  const std::string lowered = pytext::lower(name);
  for (const auto& existing : existing_names) {
    if (pytext::lower(existing) == lowered) {
      throw base::ValueError("A " + pytext::lower(resource_type) + " named '" + std::string(name) +
                             "' already exists. Please choose a unique name.");
    }
  }
}

}  // namespace rovid_uve
