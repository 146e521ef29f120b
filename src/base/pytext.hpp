// Text rules the way Python's str has them: Unicode white space (what
// str.isspace accepts) for trimming, splitting and blank tests, full Unicode
// lower-casing and title case, lengths in code points, the text form of a
// dynamic value, and strict UTF-8 decoding checks.
//
//   base::pytext::strip("\u00a0 name \t");          // "name"
//   base::pytext::lstrip_view("  data");            // view of "data"
//   base::pytext::split(" a\tb\u3000c ");           // {"a", "b", "c"}
//   base::pytext::check_utf8(bytes);                // throws UnicodeDecodeError
//
// The *_view forms return views into their argument and allocate nothing;
// ASCII text takes an inline fast path. Bytes that are not well-formed UTF-8
// never count as white space.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace base::pytext {

// Tab, line feed, vertical tab, form feed, carriage return, the information
// separators 0x1C-0x1F and the blank.
constexpr bool is_ascii_space(unsigned char c) noexcept { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20); }

// Unicode white space, as str.isspace has it.
constexpr bool is_space(char32_t cp) noexcept {
  if (cp < 0x80) return is_ascii_space(static_cast<unsigned char>(cp));
  switch (cp) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace detail {
// The Unicode part of the trimmers: continue from the first non-ASCII byte.
std::string_view lstrip_from(std::string_view text, std::size_t pos) noexcept;
std::string_view rstrip_from(std::string_view text, std::size_t end) noexcept;
}  // namespace detail

// str.lstrip() / str.rstrip() / str.strip() without arguments, as views.
inline std::string_view lstrip_view(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) return detail::lstrip_from(text, pos);
    if (!is_ascii_space(c)) break;
    ++pos;
  }
  return text.substr(pos);
}

inline std::string_view rstrip_view(std::string_view text) noexcept {
  std::size_t end = text.size();
  while (end > 0) {
    const auto c = static_cast<unsigned char>(text[end - 1]);
    if (c >= 0x80) return detail::rstrip_from(text, end);
    if (!is_ascii_space(c)) break;
    --end;
  }
  return text.substr(0, end);
}

inline std::string_view strip_view(std::string_view text) noexcept { return rstrip_view(lstrip_view(text)); }

// str.strip(), as a new string.
inline std::string strip(std::string_view text) { return std::string(strip_view(text)); }

// True when the text is empty or white space only.
inline bool is_blank(std::string_view text) noexcept { return lstrip_view(text).empty(); }

// Universal newlines, as text-mode reading gives them: "\r\n" and a lone
// "\r" become "\n".
std::string normalize_newlines(std::string_view text);

// str.split() without arguments: the words between runs of white space.
std::vector<std::string> split(std::string_view text);

// str.lower(): full Unicode lower-casing.
std::string lower(std::string_view text);

// str.upper(): full Unicode upper-casing ("ß" gives "SS").
std::string upper(std::string_view text);

// str.title(): every run of cased letters starts upper-case and continues
// lower-case.
std::string title(std::string_view text);

// str.capitalize(): the first character upper-cased and the rest lower-cased.
std::string capitalize(std::string_view text);

// float(text): optional sign, digits with single underscores between them,
// an optional fraction and exponent, or "inf", "infinity", "nan" in any
// case; white space around it ignored. Beyond the range of a double an
// infinity, below it zero, as float() gives them; empty where float()
// raises ValueError. Independent of the process's locale.
std::optional<double> to_float(std::string_view text) noexcept;

// len(): the length in code points.
std::size_t length(std::string_view text) noexcept;

// str(value): a text as it stands, integers in decimal, true/false/null as
// True/False/None, other values in their display form.
std::string text_form(const base::Json& value);

// bytes.decode("utf-8") in strict mode, as a check: throws
// base::UnicodeDecodeError at the first ill-formed sequence (no surrogates,
// no overlong forms, nothing past U+10FFFF), with Python's message, e.g.
// "'utf-8' codec can't decode byte 0xff in position 3: invalid start byte".
void check_utf8(std::string_view bytes);

// A given text that is not empty (the truth of an optional text).
inline bool non_empty(const std::optional<std::string>& text) noexcept { return text && !text->empty(); }

}  // namespace base::pytext
