// ASCII-only character rules, for protocol and file-format texts (header
// names, URL schemes, suffixes, hex digits) where Unicode rules would be
// wrong. Bytes outside A-Z are never changed, so UTF-8 text passes through.
//
//   base::ascii::lower("Content-Type");        // "content-type"
//   base::ascii::upper("get");                 // "GET"
//   base::ascii::iequals("GZIP", "gzip");      // true
//   base::ascii::trim_view(" a\t", " \t");     // view of "a"
//
// For Python's str rules (Unicode white space, full case mapping) see
// base/pytext.hpp.
#pragma once

#include <string>
#include <string_view>

namespace base::ascii {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool is_alnum(char c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_hex(char c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr char to_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with A-Z lower-cased.
inline std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_lower(c);
  return out;
}

constexpr char to_upper(char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text with a-z upper-cased.
inline std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_upper(c);
  return out;
}

// Equal when A-Z are taken as a-z.
constexpr bool iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

// The text without the given characters at either end (str.strip(chars)
// for ASCII characters), as a view into the argument.
constexpr std::string_view trim_view(std::string_view text, std::string_view chars) noexcept {
  const auto first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

// The text without the given characters at its end.
constexpr std::string_view rtrim_view(std::string_view text, std::string_view chars) noexcept {
  const auto last = text.find_last_not_of(chars);
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

}  // namespace base::ascii
