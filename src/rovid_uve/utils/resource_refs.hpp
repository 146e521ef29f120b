// Resource references: telling platform ids from names.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <string_view>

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

}  // namespace rovid_uve
