// Text rules shared by the resource helpers: white-space trimming, Unicode
// lower-casing and title case, code-point lengths and the text form of a
// dynamic value.
#pragma once

#include <string>
#include <string_view>

#include "base/json.hpp"

namespace rovid_uve::pytext {

// True for the characters that count as white space when trimming (the
// Unicode white-space characters and the ASCII separators \x1c-\x1f).
bool is_space(char32_t cp) noexcept;

// Removes white space from both ends.
std::string strip(std::string_view text);

// True when the text is empty or white space only.
bool is_blank(std::string_view text);

// Full Unicode lower-casing.
std::string lower(std::string_view text);

// Every run of letters starts upper-case and continues lower-case.
std::string title(std::string_view text);

// The first character upper-cased and the rest lower-cased.
std::string capitalize(std::string_view text);

// Length in code points.
std::size_t length(std::string_view text) noexcept;

// The text form of a value: a text as it stands, integers in decimal,
// true/false/null as True/False/None, other values in their display form.
std::string text_form(const base::Json& value);

}  // namespace rovid_uve::pytext
