#include "base/pytext.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <charconv>
#include <locale.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <cstdio>
#include <cstring>

#include "base/ascii.hpp"
#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/utf8.hpp"

namespace base::pytext {
namespace detail {

std::string_view lstrip_from(std::string_view text, std::size_t pos) noexcept {
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      if (!is_ascii_space(c)) break;
      ++pos;
      continue;
    }
    std::size_t next = pos;
    bool valid = true;
    const char32_t cp = utf8::decode(text, next, &valid);
    if (!valid || !is_space(cp)) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view rstrip_from(std::string_view text, std::size_t end) noexcept {
  while (end > 0) {
    const auto c = static_cast<unsigned char>(text[end - 1]);
    if (c < 0x80) {
      if (!is_ascii_space(c)) break;
      --end;
      continue;
    }
    // Step back to the lead byte of the last character.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    bool valid = true;
    const char32_t cp = utf8::decode(text, next, &valid);
    if (!valid || next != end || !is_space(cp)) break;
    end = start;
  }
  return text.substr(0, end);
}

}  // namespace detail

namespace {

[[noreturn]] void utf8_error(std::string_view bytes, std::size_t start, std::size_t end, const char* reason) {
  char text[160];
  if (end == start + 1) {
    std::snprintf(text, sizeof text, "'utf-8' codec can't decode byte 0x%02x in position %zu: %s",
                  static_cast<unsigned>(static_cast<unsigned char>(bytes[start])), start, reason);
  } else {
    std::snprintf(text, sizeof text, "'utf-8' codec can't decode bytes in position %zu-%zu: %s", start,
                  end - 1, reason);
  }
  throw UnicodeDecodeError(start, end, reason, text);
}

}  // namespace

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> words;
  for (;;) {
    text = lstrip_view(text);
    if (text.empty()) break;
    std::size_t pos = 0;
    std::size_t word_end = text.size();
    while (pos < text.size()) {
      const std::size_t at = pos;
      bool valid = true;
      const char32_t cp = utf8::decode(text, pos, &valid);
      if (valid && is_space(cp)) {
        word_end = at;
        break;
      }
    }
    words.emplace_back(text.substr(0, word_end));
    text.remove_prefix(word_end);
  }
  return words;
}

std::string lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return ascii::lower(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string upper(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return ascii::upper(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string title(std::string_view text) {
  std::string out;
  bool previous_cased = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = utf8::decode(text, pos);
    const bool cased =
        u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_CASED) || u_isalpha(static_cast<UChar32>(cp));
    char32_t mapped = cp;
    if (cased) {
      mapped = static_cast<char32_t>(previous_cased ? u_tolower(static_cast<UChar32>(cp))
                                                    : u_totitle(static_cast<UChar32>(cp)));
    }
    utf8::append(out, mapped);
    previous_cased = cased;
  }
  return out;
}

std::string capitalize(std::string_view text) {
  if (text.empty()) return {};
  std::size_t pos = 0;
  const char32_t first = utf8::decode(text, pos);
  std::string out;
  utf8::append(out, static_cast<char32_t>(u_totitle(static_cast<UChar32>(first))));
  out += lower(text.substr(pos));
  return out;
}

namespace {

// Digits with single underscores between them, copied without the underscores.
bool take_digits(std::string_view s, std::size_t& pos, std::string& out) {
  const std::size_t start = pos;
  while (pos < s.size()) {
    if (ascii::is_digit(s[pos])) {
      out += s[pos++];
    } else if (s[pos] == '_' && pos > start && ascii::is_digit(s[pos - 1]) && pos + 1 < s.size() &&
               ascii::is_digit(s[pos + 1])) {
      ++pos;
    } else {
      break;
    }
  }
  return pos > start;
}

}  // namespace

std::optional<double> to_float(std::string_view text) noexcept {
  try {
    const std::string_view s = strip_view(text);
    std::size_t pos = 0;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) negative = s[pos++] == '-';
    const std::string_view word = s.substr(pos);
    if (ascii::iequals(word, "inf") || ascii::iequals(word, "infinity")) {
      return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (ascii::iequals(word, "nan")) return std::numeric_limits<double>::quiet_NaN();
    std::string clean = negative ? "-" : "";
    const bool int_part = take_digits(s, pos, clean);
    bool frac_part = false;
    if (pos < s.size() && s[pos] == '.') {
      clean += s[pos++];
      frac_part = take_digits(s, pos, clean);
    }
    if (!int_part && !frac_part) return std::nullopt;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
      clean += s[pos++];
      if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) clean += s[pos++];
      if (!take_digits(s, pos, clean)) return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (ec == std::errc() && end == clean.data() + clean.size()) return value;
    // Out of range: the C library tells overflow from underflow, in the C
    // locale whatever the process's locale.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return ::strtod_l(clean.c_str(), nullptr, c_locale);
  } catch (...) {
    return std::nullopt;
  }
}

std::size_t length(std::string_view text) noexcept { return utf8::length(text); }

std::string text_form(const base::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return py_str(value);
}

void check_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Sixteen ASCII bytes at a time.
    while (i + 16 <= n) {
      std::uint64_t a, b;
      std::memcpy(&a, p + i, 8);
      std::memcpy(&b, p + i + 8, 8);
      if ((a | b) & 0x8080808080808080ULL) break;
      i += 16;
    }
    while (i < n && p[i] < 0x80) ++i;
    if (i >= n) break;
    const unsigned char lead = p[i];
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      utf8_error(bytes, i, i + 1, "invalid start byte");
    }
    for (std::size_t k = 1; k <= need; ++k) {
      if (i + k >= n) utf8_error(bytes, i, n, "unexpected end of data");
      const unsigned char c = p[i + k];
      const bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
      if (!ok) utf8_error(bytes, i, i + k, "invalid continuation byte");
    }
    i += need + 1;
  }
}

std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace base::pytext
