#include "rovid_uve/utils/pytext.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/pyrepr.hpp"
#include "base/utf8.hpp"

namespace rovid_uve::pytext {

bool is_space(char32_t c) noexcept {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string strip(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    std::size_t pos = begin;
    const char32_t cp = base::utf8::decode(text, pos);
    if (!is_space(cp)) break;
    begin = pos;
  }
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    const char32_t cp = base::utf8::decode(text, pos);
    if (pos != end || !is_space(cp)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

bool is_blank(std::string_view text) { return strip(text).empty(); }

std::string lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string out(text);
    for (auto& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string title(std::string_view text) {
  std::string out;
  bool previous_cased = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = base::utf8::decode(text, pos);
    const bool cased = u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_CASED) ||
                       u_isalpha(static_cast<UChar32>(cp));
    char32_t mapped = cp;
    if (cased) {
      mapped = static_cast<char32_t>(previous_cased ? u_tolower(static_cast<UChar32>(cp))
                                                    : u_totitle(static_cast<UChar32>(cp)));
    }
    base::utf8::append(out, mapped);
    previous_cased = cased;
  }
  return out;
}

std::string capitalize(std::string_view text) {
  if (text.empty()) return {};
  std::size_t pos = 0;
  const char32_t first = base::utf8::decode(text, pos);
  std::string out;
  base::utf8::append(out, static_cast<char32_t>(u_totitle(static_cast<UChar32>(first))));
  out += lower(text.substr(pos));
  return out;
}

std::size_t length(std::string_view text) noexcept { return base::utf8::length(text); }

std::string text_form(const base::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return base::py_str(value);
}

}  // namespace rovid_uve::pytext
