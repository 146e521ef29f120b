// Resource references: telling platform ids from names.
#pragma once

#include <optional>
#include <string_view>

namespace rovid_uve {

// True when the text is a UUID in a form a standard UUID parser accepts:
// after removing "urn:" and "uuid:", enclosing braces and every hyphen,
// exactly 32 hexadecimal digits remain. Version and variant digits are not
// checked; blanks are not trimmed.
bool is_uuid(std::string_view value) noexcept;
bool is_uuid(const std::optional<std::string_view>& value) noexcept;

}  // namespace rovid_uve
