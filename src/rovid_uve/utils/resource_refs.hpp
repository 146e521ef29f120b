// Resource references and name rules.
//
// Platform resources (agents, tools, MCP servers) are referred to by id or by
// name, and lists of references mix texts, resource objects and mappings.
// These are the one shared place for telling ids from names, pulling ids and
// names out of such lists, filtering fetched lists by name and turning free
// text into a well-formed resource name.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/utils/pytext.hpp"
#include "rovid_uve/utils/resource_object.hpp"

namespace rovid_uve {

// True when the text is a UUID in a form a standard UUID parser accepts:
// after removing "urn:" and "uuid:", enclosing braces and every hyphen,
// exactly 32 hexadecimal digits remain. Version and variant digits are not
// checked; blanks are not trimmed.
bool is_uuid(std::string_view value) noexcept;
// Null is never a UUID.
template <class T>
  requires std::is_same_v<T, std::optional<std::string>>
bool is_uuid(const T& value) noexcept {
  return value ? is_uuid(std::string_view(*value)) : false;
}

// One entry of a reference list: a text (an id or a name), a resource object
// with `id` / `name` attributes, a mapping with "id" / "name" entries, or any
// other value (only ever turned into its text form).
class RefItem {
 public:
  RefItem(base::Json value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  RefItem(const char* text) : value_(text) {}              // NOLINT
  RefItem(std::string text) : value_(std::move(text)) {}   // NOLINT
  template <class T>
    requires std::is_base_of_v<ObjectView, T>
  RefItem(std::shared_ptr<T> object) : object_(std::move(object)) {}  // NOLINT

  const ObjectView* object() const noexcept { return object_.get(); }
  const base::Json& value() const noexcept { return value_; }

  // The item's own text form.
  std::string text_form() const;

 private:
  base::Json value_;
  ObjectPtr object_;
};

// One id per item, in order; null or empty gives an empty list.
std::vector<std::string> extract_ids(const std::optional<std::vector<RefItem>>& items);
std::vector<std::string> extract_ids(const base::Json& items);

// One name per item, in order; null or empty gives an empty list.
std::vector<std::string> extract_names(const std::optional<std::vector<RefItem>>& items);
std::vector<std::string> extract_names(const base::Json& items);

namespace refs_detail {
template <class T>
std::string name_of(const T& item) {
  if constexpr (requires { item.name(); }) {
    return std::string(item.name());
  } else if constexpr (requires { item.name; }) {
    return std::string(item.name);
  } else if constexpr (requires { item->name(); }) {
    return std::string(item->name());
  } else {
    return std::string(item->name);
  }
}
bool name_contains(std::string_view haystack, std::string_view needle, bool case_sensitive);
}  // namespace refs_detail

// Items whose `name` contains `name` (lower-cased on both sides unless
// `case_sensitive`), in their order. A null or empty `name` keeps them all.
template <class T>
std::vector<T> find_by_name(const std::vector<T>& items, std::optional<std::string_view> name,
                            bool case_sensitive = false) {
  if (!name || name->empty()) return items;
  std::vector<T> out;
  for (const auto& item : items) {
    if (refs_detail::name_contains(refs_detail::name_of(item), *name, case_sensitive)) out.push_back(item);
  }
  return out;
}

// Free text as a resource name: trimmed, every character outside ASCII
// letters, digits, "-" and "_" replaced by "-", runs of "-" collapsed,
// lower-cased, "-" stripped from both ends. May be empty.
std::string sanitize_name(std::string_view name);

// The trimmed name when it has 1 to 100 characters, each an ASCII letter, a
// digit, "-" or "_"; otherwise ValueError with the resource type's word.
std::string validate_name_format(const std::optional<std::string>& name,
                                 std::string_view resource_type = "resource");

// ValueError when `name` equals one of `existing_names`, letter case ignored.
void validate_name_uniqueness(std::string_view name, const std::vector<std::string>& existing_names,
                              std::string_view resource_type = "resource");

}  // namespace rovid_uve
