// Reading YAML with the YAML 1.1 type rules of a safe loader (writing is in
// yaml_dump.cpp).
//
// libyaml parses the text into events; those are composed into a graph of
// nodes (aliases share the node they name), which is then constructed in two
// passes: the first resolves and checks every node in the order a safe loader
// constructs them (so the first bad value reported is the one it reports),
// the second builds the value, expanding aliases as copies.
#include "base/yaml.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/uchar.h>
#include <yaml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <limits>
#include <optional>
#include <unordered_map>

#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "base/utf8.hpp"

namespace base {
namespace {

// ---------------------------------------------------------------------------
// YAML 1.1 scalar resolution

class Pattern {
 public:
  explicit Pattern(const char* pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                          PCRE2_DOLLAR_ENDONLY | PCRE2_UTF, &error, &offset, nullptr);
    if (code_ == nullptr) throw RuntimeError("bad YAML resolver pattern");
    // Machine code where the platform has it; the interpreter otherwise.
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
  }
  ~Pattern() { pcre2_code_free(code_); }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // True when the whole text matches.
  bool matches(std::string_view text) const {
    struct MatchData {
      pcre2_match_data* md = pcre2_match_data_create(4, nullptr);
      ~MatchData() { pcre2_match_data_free(md); }
    };
    static thread_local MatchData data;
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                               0, data.md, nullptr);
    return rc >= 0;
  }

 private:
  pcre2_code* code_ = nullptr;
};

const Pattern& bool_re() {
  static const Pattern p(
      "^(?:yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF)$");
  return p;
}
const Pattern& float_re() {
  static const Pattern p(
      "^(?:[-+]?(?:[0-9][0-9_]*)\\.[0-9_]*(?:[eE][-+][0-9]+)?"
      "|\\.[0-9][0-9_]*(?:[eE][-+][0-9]+)?"
      "|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*"
      "|[-+]?\\.(?:inf|Inf|INF)"
      "|\\.(?:nan|NaN|NAN))$");
  return p;
}
const Pattern& int_re() {
  static const Pattern p(
      "^(?:[-+]?0b[0-1_]+"
      "|[-+]?0[0-7_]+"
      "|[-+]?(?:0|[1-9][0-9_]*)"
      "|[-+]?0x[0-9a-fA-F_]+"
      "|[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+)$");
  return p;
}
const Pattern& timestamp_re() {
  static const Pattern p(
      "^(?:[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]"
      "|[0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?"
      "(?:[Tt]|[ \\t]+)[0-9][0-9]?:[0-9][0-9]:[0-9][0-9](?:\\.[0-9]*)?"
      "(?:[ \\t]*(?:Z|[-+][0-9][0-9]?(?::[0-9][0-9])?))?)$");
  return p;
}
// What the timestamp constructor takes: looser than what resolves as one
// (one-digit months and days without a time).
const Pattern& timestamp_value_re() {
  static const Pattern p(
      "^[0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?"
      "(?:(?:[Tt]|[ \\t]+)[0-9][0-9]?:[0-9][0-9]:[0-9][0-9](?:\\.[0-9]*)?"
      "(?:[ \\t]*(?:Z|[-+][0-9][0-9]?(?::[0-9][0-9])?))?)?$");
  return p;
}

// A pattern's "$" also matches before one final line feed; a resolver or
// constructor pattern matches such a text when it matches the text without
// that line feed.
bool matches_to_end(const Pattern& p, std::string_view text) {
  if (p.matches(text)) return true;
  return !text.empty() && text.back() == '\n' && p.matches(text.substr(0, text.size() - 1));
}

// The type of a non-empty plain text without a final line feed.
std::string_view resolve_exact(std::string_view text) {
  if (text == "~" || text == "null" || text == "Null" || text == "NULL") return "null";
  if (text == "<<") return "merge";
  if (text == "=") return "value";
  // Only a few first characters start a non-text plain scalar: booleans
  // start with a letter, numbers and timestamps never do.
  static constexpr std::string_view kBoolFirst = "yYnNtTfFoO";
  static constexpr std::string_view kNumberFirst = "0123456789+-.";
  if (kBoolFirst.find(text.front()) != std::string_view::npos) {
    return text.size() <= 5 && bool_re().matches(text) ? "bool" : "str";
  }
  if (kNumberFirst.find(text.front()) == std::string_view::npos) return "str";
  if (float_re().matches(text)) return "float";
  if (int_re().matches(text)) return "int";
  if (timestamp_re().matches(text)) return "timestamp";
  return "str";
}

// ---------------------------------------------------------------------------
// Python's int() and float() on text

// The text with every Unicode space made a blank and every Unicode decimal
// digit made its ASCII digit, as int() and float() see it; other non-ASCII
// characters become '?', which no number holds.
std::string numeric_ascii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++pos;
      continue;
    }
    const char32_t c = utf8::decode(text, pos);
    if (pytext::is_space(c)) {
      out += ' ';
    } else if (u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER) {
      out += static_cast<char>('0' + u_charDigitValue(static_cast<UChar32>(c)));
    } else {
      out += '?';
    }
  }
  return out;
}

bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view ascii_strip(std::string_view s) {
  while (!s.empty() && ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// A 128-bit integer (a compiler extension, hence the marker).
__extension__ typedef __int128 Int128;

// An integer of any size: exact while it fits in 120 bits, a float beyond.
class BigInt {
 public:
  BigInt() = default;
  explicit BigInt(int64_t v) : exact_(v) {}

  void multiply_add(int factor, const BigInt& addend) {
    if (!big_ && !addend.big_) {
      const Int128 product = exact_ * factor;
      exact_ = product + addend.exact_;
      if (exact_ > kLimit || exact_ < -kLimit) {
        big_ = true;
        approx_ = static_cast<double>(exact_);
      }
      return;
    }
    approx_ = as_double() * factor + addend.as_double();
    big_ = true;
  }
  void negate() {
    exact_ = -exact_;
    approx_ = -approx_;
  }
  double as_double() const { return big_ ? approx_ : static_cast<double>(exact_); }

  Json to_json() const {
    if (!big_ && exact_ >= std::numeric_limits<int64_t>::min() &&
        exact_ <= std::numeric_limits<int64_t>::max()) {
      return Json(static_cast<int64_t>(exact_));
    }
    if (!big_ && exact_ > 0 && exact_ <= std::numeric_limits<uint64_t>::max()) {
      return Json(static_cast<uint64_t>(exact_));
    }
    return Json(as_double());
  }

 private:
  static constexpr Int128 kLimit = static_cast<Int128>(1) << 120;
  Int128 exact_ = 0;
  double approx_ = 0;
  bool big_ = false;
};

// Python's repr as %.200R cuts it: at most 200 characters.
std::string short_repr(std::string_view text) {
  std::string r = py_repr(text);
  if (utf8::length(r) <= 200) return r;
  std::size_t pos = 0;
  for (int i = 0; i < 200; ++i) utf8::decode(r, pos);
  r.resize(pos);
  return r;
}

// int(text, base) for base 2, 8, 10 or 16.
BigInt py_int(std::string_view text, int base) {
  auto invalid = [&] {
    return ValueError("invalid literal for int() with base " + std::to_string(base) + ": " +
                      short_repr(text));
  };
  const std::string ascii = numeric_ascii(text);
  std::string_view s = ascii_strip(ascii);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.size() >= 2 && s[0] == '0') {
    const char p = static_cast<char>(s[1] | 0x20);
    if ((base == 16 && p == 'x') || (base == 8 && p == 'o') || (base == 2 && p == 'b')) {
      s.remove_prefix(2);
    }
  }
  if (s.empty()) throw invalid();
  BigInt value;
  for (char c : s) {
    const int d = (c >= '0' && c <= '9')   ? c - '0'
                  : (c >= 'a' && c <= 'z') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'Z') ? c - 'A' + 10
                                           : 99;
    if (d >= base) throw invalid();
    value.multiply_add(base, BigInt(d));
  }
  if (negative) value.negate();
  return value;
}

// float(text), for a lower-case text.
double py_float(std::string_view text) {
  auto invalid = [&] { return ValueError("could not convert string to float: " + py_repr(text)); };
  const std::string ascii = numeric_ascii(text);
  std::string_view s = ascii_strip(ascii);
  std::string_view body = s;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  const std::string lowered(body);
  const bool negative = !s.empty() && s.front() == '-';
  if (lowered == "inf" || lowered == "infinity") {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (lowered == "nan") return std::numeric_limits<double>::quiet_NaN();
  // digits [. digits] [e [sign] digits], with a digit before or after the dot.
  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  while (i < lowered.size() && std::isdigit(static_cast<unsigned char>(lowered[i]))) ++i, ++mantissa_digits;
  if (i < lowered.size() && lowered[i] == '.') {
    ++i;
    while (i < lowered.size() && std::isdigit(static_cast<unsigned char>(lowered[i]))) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) throw invalid();
  if (i < lowered.size() && lowered[i] == 'e') {
    ++i;
    if (i < lowered.size() && (lowered[i] == '+' || lowered[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < lowered.size() && std::isdigit(static_cast<unsigned char>(lowered[i]))) ++i;
    if (i == start) throw invalid();
  }
  if (i != lowered.size()) throw invalid();
  const double magnitude = std::strtod(lowered.c_str(), nullptr);
  return negative ? -magnitude : magnitude;
}

// ---------------------------------------------------------------------------
// Constructors of the standard scalar types

std::string without_underscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '_') out += c;
  return out;
}

[[noreturn]] void index_out_of_range() { throw IndexError("string index out of range"); }

// !!int (plain integers too): underscores dropped, an optional sign, then
// 0b binary, 0x hexadecimal, 0 octal, base 60 with ":", or decimal, each
// read by int().
Json construct_int(std::string_view raw) {
  std::string value = without_underscores(raw);
  if (value.empty()) index_out_of_range();
  const bool negative = value[0] == '-';
  if (value[0] == '-' || value[0] == '+') value.erase(0, 1);
  if (value == "0") return Json(0);
  BigInt result;
  if (value.rfind("0b", 0) == 0) {
    result = py_int(std::string_view(value).substr(2), 2);
  } else if (value.rfind("0x", 0) == 0) {
    result = py_int(std::string_view(value).substr(2), 16);
  } else if (value.empty()) {
    index_out_of_range();
  } else if (value[0] == '0') {
    result = py_int(value, 8);
  } else if (value.find(':') != std::string::npos) {
    std::size_t start = 0;
    while (true) {
      const std::size_t colon = value.find(':', start);
      const std::string_view part = std::string_view(value).substr(
          start, colon == std::string::npos ? std::string::npos : colon - start);
      result.multiply_add(60, py_int(part, 10));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  } else {
    result = py_int(value, 10);
  }
  if (negative) result.negate();
  return result.to_json();
}

// !!float (plain floats too): underscores dropped, letters lower-cased, an
// optional sign, then .inf, .nan, base 60 with ":", or float().
Json construct_float(std::string_view raw) {
  std::string value = pytext::lower(without_underscores(raw));
  if (value.empty()) index_out_of_range();
  const double sign = value[0] == '-' ? -1 : 1;
  if (value[0] == '-' || value[0] == '+') value.erase(0, 1);
  if (value == ".inf") return Json(sign * std::numeric_limits<double>::infinity());
  if (value == ".nan") return Json(std::numeric_limits<double>::quiet_NaN());
  if (value.find(':') != std::string::npos) {
    double total = 0;
    std::size_t start = 0;
    while (true) {
      const std::size_t colon = value.find(':', start);
      const std::string_view part = std::string_view(value).substr(
          start, colon == std::string::npos ? std::string::npos : colon - start);
      total = total * 60 + py_float(part);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    return Json(sign * total);
  }
  return Json(sign * py_float(value));
}

// !!bool: yes/no, true/false, on/off in any letter case; anything else is a
// KeyError of the lower-cased text.
Json construct_bool(std::string_view raw) {
  const std::string lowered = pytext::lower(raw);
  if (lowered == "yes" || lowered == "true" || lowered == "on") return Json(true);
  if (lowered == "no" || lowered == "false" || lowered == "off") return Json(false);
  throw KeyError(lowered);
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// timedelta's repr of a number of seconds.
std::string timedelta_repr(long seconds) {
  long days = seconds / 86400;
  long rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  if (days == 0 && rest == 0) return "datetime.timedelta(0)";
  std::string out = "datetime.timedelta(";
  if (days != 0) out += "days=" + std::to_string(days);
  if (rest != 0) out += std::string(days != 0 ? ", " : "") + "seconds=" + std::to_string(rest);
  return out + ")";
}

enum class Stamp : uint8_t { None, Date, Naive, Aware };

// !!timestamp (plain timestamps too), as text: "2024-01-31" for a date,
// "2024-01-31 10:00:00[.ffffff][+HH:MM]" for a date-time. An impossible
// date, time or offset fails with ValueError, as the date types word it.
Json construct_timestamp(std::string_view text, Stamp& stamp) {
  if (!matches_to_end(timestamp_value_re(), text)) {
    throw AttributeError("'NoneType' object has no attribute 'groupdict'");
  }
  std::size_t i = 0;
  auto digits = [&](std::size_t max) {
    int v = 0;
    std::size_t n = 0;
    while (i < text.size() && n < max && std::isdigit(static_cast<unsigned char>(text[i]))) {
      v = v * 10 + (text[i] - '0');
      ++i;
      ++n;
    }
    return v;
  };
  const int year = digits(4);
  ++i;  // '-'
  const int month = digits(2);
  ++i;
  const int day = digits(2);
  auto check_date = [&] {
    if (year < 1) throw ValueError("year " + std::to_string(year) + " is out of range");
    if (month < 1 || month > 12) throw ValueError("month must be in 1..12");
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int mdays = kDays[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
    if (day < 1 || day > mdays) throw ValueError("day is out of range for month");
  };
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  std::string out = buf;
  if (i >= text.size() || text[i] == '\n') {
    check_date();
    stamp = Stamp::Date;
    return Json(out);
  }
  // Separator: T, t or blanks.
  if (text[i] == 'T' || text[i] == 't') {
    ++i;
  } else {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  }
  const int hour = digits(2);
  ++i;
  const int minute = digits(2);
  ++i;
  const int second = digits(2);
  std::string fraction;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) fraction += text[i++];
  }
  fraction = fraction.substr(0, 6);
  while (fraction.size() < 6) fraction += '0';
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // The zone is made before the date-time, so a bad offset is reported first.
  std::string zone;
  if (i < text.size() && text[i] != '\n') {
    if (text[i] == 'Z') {
      zone = "+00:00";
    } else {
      const char sign = text[i++];
      const int tz_hour = digits(2);
      int tz_minute = 0;
      if (i < text.size() && text[i] == ':') {
        ++i;
        tz_minute = digits(2);
      }
      const int total = tz_hour * 60 + tz_minute;
      if (total >= 24 * 60) {
        throw ValueError(
            "offset must be a timedelta strictly between -timedelta(hours=24) and "
            "timedelta(hours=24), not " +
            timedelta_repr((sign == '-' ? -60L : 60L) * total) + ".");
      }
      std::snprintf(buf, sizeof buf, "%c%02d:%02d", total == 0 ? '+' : sign, total / 60, total % 60);
      zone = buf;
    }
  }
  check_date();
  if (hour > 23) throw ValueError("hour must be in 0..23");
  if (minute > 59) throw ValueError("minute must be in 0..59");
  if (second > 59) throw ValueError("second must be in 0..59");
  std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", hour, minute, second);
  out += buf;
  if (fraction != "000000") out += "." + fraction;
  out += zone;
  stamp = zone.empty() ? Stamp::Naive : Stamp::Aware;
  return Json(out);
}

// Days since 1970-01-01 of a civil date.
long days_from_civil(long y, long m, long d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The instant of a date-time with a zone ("YYYY-MM-DD HH:MM:SS[.f]+HH:MM"),
// as UTC minutes and the seconds with their fraction.
std::string utc_instant(const std::string& text) {
  const auto num = [&](std::size_t at, std::size_t len) { return std::stol(text.substr(at, len)); };
  const long minutes = days_from_civil(num(0, 4), num(5, 2), num(8, 2)) * 1440 + num(11, 2) * 60 + num(14, 2);
  const std::size_t zone = text.size() - 6;
  const long offset = (num(zone + 1, 2) * 60 + num(zone + 4, 2)) * (text[zone] == '-' ? -1 : 1);
  return std::to_string(minutes - offset) + ":" + text.substr(17, zone - 17);
}

// The JSON text of a mapping key read from YAML.
std::string key_text(const Json& key) {
  if (key.is_string()) return key.get<std::string>();
  if (key.is_null()) return "null";
  if (key.is_boolean()) return key.get<bool>() ? "true" : "false";
  if (key.is_number_float()) return py_float_repr(key.get<double>());
  return dumps(key);
}

// ---------------------------------------------------------------------------
// Marks and errors

struct Mark {
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t index = 0;  // in characters
};

Mark mark_of(const yaml_mark_t& m) { return {m.line, m.column, m.index}; }

// The first tab that stands outside a quoted scalar, a comment and the
// content of a block scalar: the scanner of a YAML 1.1 loader takes tabs
// nowhere else (libyaml also takes them as separators and in plain texts).
std::optional<Mark> first_misplaced_tab(std::string_view text) {
  if (text.find('\t') == std::string_view::npos) return std::nullopt;
  std::vector<char32_t> chars;
  chars.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) chars.push_back(utf8::decode(text, pos));
  // A leading byte-order mark is not counted in positions.
  const std::size_t first = !chars.empty() && chars.front() == 0xFEFF ? 1 : 0;

  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return std::nullopt;
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::size_t i = first;  // position in chars
  Mark at;                // of chars[i]
  bool comment = false;
  auto step = [&] {
    const char32_t c = chars[i];
    if (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') {
      i += 2;
      at = {at.line + 1, 0, at.index + 2};
      comment = false;
    } else if (c == '\r' || c == '\n' || c == 0x85 || c == 0x2028 || c == 0x2029) {
      ++i;
      at = {at.line + 1, 0, at.index + 1};
      comment = false;
    } else {
      ++i;
      at = {at.line, at.column + 1, at.index + 1};
    }
  };
  // Walks to `end` (a position), between tokens or through one; a tab is
  // fine in a comment, or anywhere when `tabs_fine`.
  auto walk = [&](std::size_t end, bool tabs_fine) -> bool {
    while (at.index < end && i < chars.size()) {
      if (chars[i] == '#') comment = true;
      if (chars[i] == '\t' && !comment && !tabs_fine) return false;
      step();
    }
    return true;
  };
  std::optional<Mark> found;
  while (!found) {
    yaml_token_t token;
    if (!yaml_parser_scan(&parser, &token)) {
      // A tab before the place the scanner stopped at comes first.
      if (!walk(parser.problem_mark.index, false)) found = at;
      break;
    }
    const yaml_token_type_t type = token.type;
    const std::size_t start = token.start_mark.index;
    const std::size_t end = token.end_mark.index;
    const yaml_scalar_style_t style = type == YAML_SCALAR_TOKEN ? token.data.scalar.style : YAML_ANY_SCALAR_STYLE;
    yaml_token_delete(&token);
    if (type == YAML_STREAM_END_TOKEN) {
      if (!walk(std::numeric_limits<std::size_t>::max(), false)) found = at;
      break;
    }
    if (end <= start) continue;
    if (!walk(start, false)) {
      found = at;
      break;
    }
    comment = false;
    bool fine = true;
    if (style == YAML_SINGLE_QUOTED_SCALAR_STYLE || style == YAML_DOUBLE_QUOTED_SCALAR_STYLE) {
      fine = walk(end, true);
    } else if (style == YAML_LITERAL_SCALAR_STYLE || style == YAML_FOLDED_SCALAR_STYLE) {
      // The header line takes no tab before its comment.
      const std::size_t header_line = at.line;
      while (fine && at.index < end && i < chars.size() && at.line == header_line) {
        if (chars[i] == '#') comment = true;
        if (chars[i] == '\t' && !comment) fine = false;
        else step();
      }
      if (fine) walk(end, true);
    } else {
      fine = walk(end, false);
    }
    comment = false;
    if (!fine) found = at;
  }
  yaml_parser_delete(&parser);
  return found;
}

class Messages {
 public:
  Messages(std::string_view source, std::optional<Mark> misplaced_tab)
      : source_(source), misplaced_tab_(misplaced_tab) {}

  // Fails at a tab where the scanner takes none, if there is one.
  void check_tabs() const {
    if (misplaced_tab_) fail_at_tab();
  }

  std::string where(const Mark& mark) const {
    return "  in \"" + std::string(source_) + "\", line " + std::to_string(mark.line + 1) +
           ", column " + std::to_string(mark.column + 1);
  }

  // A context (with its mark unless it is the problem's), then the problem
  // with its mark.
  [[noreturn]] void fail(const std::string& context, const std::optional<Mark>& context_mark,
                         const std::string& problem, const std::optional<Mark>& problem_mark) const {
    // A misplaced tab before the problem is met first.
    const std::optional<Mark>& mark = problem_mark ? problem_mark : context_mark;
    if (misplaced_tab_ && (!mark || misplaced_tab_->index < mark->index)) fail_at_tab();
    std::string message;
    if (!context.empty()) message = context;
    if (context_mark && !(problem_mark && problem_mark->line == context_mark->line &&
                          problem_mark->column == context_mark->column)) {
      if (!message.empty()) message += '\n';
      message += where(*context_mark);
    }
    if (!message.empty()) message += '\n';
    message += problem;
    if (problem_mark) message += "\n" + where(*problem_mark);
    throw YAMLError(message);
  }

  [[noreturn]] void fail(const std::string& problem, const Mark& mark) const {
    fail({}, std::nullopt, problem, mark);
  }

 private:
  [[noreturn]] void fail_at_tab() const {
    throw YAMLError("while scanning for the next token\nfound character '\\t' that cannot start any token\n" +
                    where(*misplaced_tab_));
  }

  std::string_view source_;
  std::optional<Mark> misplaced_tab_;
};

// ---------------------------------------------------------------------------
// Nodes

enum class Kind : uint8_t { Scalar, Sequence, Mapping };
enum class Tag : uint8_t { Str, Int, Float, Bool, Null, Timestamp, Seq, Map, Merge, Value, Other };

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

Tag standard_tag(std::string_view tag) {
  if (tag.substr(0, kTagPrefix.size()) != kTagPrefix) return Tag::Other;
  const std::string_view name = tag.substr(kTagPrefix.size());
  if (name == "str") return Tag::Str;
  if (name == "int") return Tag::Int;
  if (name == "float") return Tag::Float;
  if (name == "bool") return Tag::Bool;
  if (name == "null") return Tag::Null;
  if (name == "timestamp") return Tag::Timestamp;
  if (name == "seq") return Tag::Seq;
  if (name == "map") return Tag::Map;
  if (name == "merge") return Tag::Merge;
  if (name == "value") return Tag::Value;
  return Tag::Other;
}

Tag resolved_tag(std::string_view kind) {
  if (kind == "null") return Tag::Null;
  if (kind == "bool") return Tag::Bool;
  if (kind == "int") return Tag::Int;
  if (kind == "float") return Tag::Float;
  if (kind == "timestamp") return Tag::Timestamp;
  if (kind == "merge") return Tag::Merge;
  if (kind == "value") return Tag::Value;
  return Tag::Str;
}

std::string tag_name(Tag tag, const std::string& other) {
  static constexpr const char* kNames[] = {"str", "int", "float", "bool", "null", "timestamp",
                                           "seq", "map", "merge", "value"};
  if (tag == Tag::Other) return other;
  return std::string(kTagPrefix) + kNames[static_cast<int>(tag)];
}

struct Node {
  Kind kind = Kind::Scalar;
  Tag tag = Tag::Str;
  Mark start;
  bool complete = false;     // composed to its end
  bool constructed = false;  // resolved and checked
  bool flattened = false;    // merge keys applied
  bool has_merge = false;    // holds a merge key
  Stamp stamp = Stamp::None;
  uint32_t depth = 1;
  // Size with aliases expanded: nodes and scalar text bytes.
  uint64_t nodes = 1;
  uint64_t bytes = 0;
  std::string text;       // scalar value
  std::string other_tag;  // the tag, when not a standard one
  std::vector<Node*> children;  // sequence items; mapping keys and values alternately
  Json value;                   // constructed scalar
  // Mapping entries with merged ones first, when the mapping has merge keys.
  std::vector<std::pair<Node*, Node*>> flat;
};

std::string_view node_id(const Node& n) {
  switch (n.kind) {
    case Kind::Scalar: return "scalar";
    case Kind::Sequence: return "sequence";
    default: return "mapping";
  }
}

// The nodes of a document, made in blocks.
class NodeArena {
 public:
  Node* make(Kind kind, const Mark& mark) {
    if (used_ == kBlock || blocks_.empty()) {
      blocks_.push_back(std::make_unique<Node[]>(kBlock));
      used_ = 0;
    }
    Node* node = &blocks_.back()[used_++];
    node->kind = kind;
    node->start = mark;
    return node;
  }

 private:
  static constexpr std::size_t kBlock = 128;
  std::vector<std::unique_ptr<Node[]>> blocks_;
  std::size_t used_ = 0;
};

// ---------------------------------------------------------------------------
// Composing parser events into nodes

constexpr uint64_t kMaxNodes = 2'000'000;
constexpr uint64_t kMinTextBudget = uint64_t{64} << 20;
constexpr uint32_t kMaxDepth = 2000;

class Parser {
 public:
  Parser(std::string_view text, const Messages& messages) : messages_(messages) {
    if (!yaml_parser_initialize(&parser_)) throw MemoryError();
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
  }
  ~Parser() {
    if (has_event_) yaml_event_delete(&event_);
    yaml_parser_delete(&parser_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  const yaml_event_t& next() {
    if (has_event_) yaml_event_delete(&event_);
    has_event_ = false;
    if (!yaml_parser_parse(&parser_, &event_)) fail();
    has_event_ = true;
    return event_;
  }

 private:
  struct MemoryError : RuntimeError {
    MemoryError() : RuntimeError("out of memory while reading YAML") {}
  };

  [[noreturn]] void fail() const {
    if (parser_.error == YAML_MEMORY_ERROR) throw MemoryError();
    const std::string problem = parser_.problem != nullptr ? parser_.problem : "invalid YAML";
    std::optional<Mark> context_mark;
    std::string context;
    if (parser_.context != nullptr) {
      context = parser_.context;
      context_mark = mark_of(parser_.context_mark);
    }
    messages_.fail(context, context_mark, problem, mark_of(parser_.problem_mark));
  }

  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool has_event_ = false;
  const Messages& messages_;
};

class Composer {
 public:
  Composer(const Messages& messages, std::size_t text_size)
      : messages_(messages), text_budget_(std::max<uint64_t>(kMinTextBudget, text_size)) {}

  // The root node of the stream's only document, or null for an empty stream.
  Node* compose(Parser& parser) {
    parser.next();  // stream start
    const yaml_event_t* event = &parser.next();
    if (event->type == YAML_STREAM_END_EVENT) {
      messages_.check_tabs();
      return nullptr;
    }
    Node* root = nullptr;
    while (true) {
      event = &parser.next();
      if (event->type == YAML_DOCUMENT_END_EVENT) break;
      if (Node* done = take(*event)) root = done;
    }
    event = &parser.next();
    if (event->type != YAML_STREAM_END_EVENT) {
      messages_.fail("expected a single document in the stream", root->start,
                     "but found another document", mark_of(event->start_mark));
    }
    messages_.check_tabs();
    if (recursive_) {
      messages_.fail("found recursive alias " + py_repr(recursive_anchor_) +
                         " (a node that holds itself cannot be read)",
                     recursive_mark_);
    }
    return root;
  }

 private:
  static std::string_view chars(const yaml_char_t* text) {
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
  }

  // Takes one event of the document; returns the root once it is complete.
  Node* take(const yaml_event_t& event) {
    const Mark mark = mark_of(event.start_mark);
    switch (event.type) {
      case YAML_ALIAS_EVENT: {
        const std::string_view anchor = chars(event.data.alias.anchor);
        const auto it = anchors_.find(std::string(anchor));
        if (it == anchors_.end()) messages_.fail("found undefined alias " + py_repr(anchor), mark);
        Node* target = it->second;
        if (!target->complete && !recursive_) {
          recursive_ = true;
          recursive_anchor_ = anchor;
          recursive_mark_ = mark;
        }
        return add(target, mark);
      }
      case YAML_SCALAR_EVENT: {
        const auto& s = event.data.scalar;
        Node* node = make(Kind::Scalar, mark, chars(s.anchor));
        node->text.assign(reinterpret_cast<const char*>(s.value), s.length);
        node->bytes = s.length;
        const std::string_view tag = chars(s.tag);
        if (tag.empty() || tag == "!") {
          node->tag = s.plain_implicit ? resolved_tag(yaml_resolve_plain(node->text)) : Tag::Str;
        } else {
          set_tag(*node, tag);
        }
        node->complete = true;
        return add(node, mark);
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        const bool seq = event.type == YAML_SEQUENCE_START_EVENT;
        if (open_.size() >= kMaxDepth) messages_.fail("nesting too deep", mark);
        Node* node = make(seq ? Kind::Sequence : Kind::Mapping, mark,
                          chars(seq ? event.data.sequence_start.anchor : event.data.mapping_start.anchor));
        const std::string_view tag = chars(seq ? event.data.sequence_start.tag : event.data.mapping_start.tag);
        if (tag.empty() || tag == "!") {
          node->tag = seq ? Tag::Seq : Tag::Map;
        } else {
          set_tag(*node, tag);
        }
        open_.push_back(node);
        return nullptr;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        Node* node = open_.back();
        open_.pop_back();
        node->complete = true;
        return add(node, mark);
      }
      default:
        return nullptr;
    }
  }

  void set_tag(Node& node, std::string_view tag) {
    node.tag = standard_tag(tag);
    if (node.tag == Tag::Other) node.other_tag = tag;
  }

  Node* make(Kind kind, const Mark& mark, std::string_view anchor) {
    if (!anchor.empty()) {
      auto [it, fresh] = anchors_.try_emplace(std::string(anchor), nullptr);
      if (!fresh) {
        messages_.fail("found duplicate anchor " + py_repr(anchor) + "; first occurrence",
                       it->second->start, "second occurrence", mark);
      }
      Node* node = nodes_.make(kind, mark);
      it->second = node;
      return node;
    }
    return nodes_.make(kind, mark);
  }

  // Adds a complete node to the open collection; returns it when it is the root.
  Node* add(Node* node, const Mark& mark) {
    if (open_.empty()) return node;
    Node& parent = *open_.back();
    parent.children.push_back(node);
    if (parent.kind == Kind::Mapping && parent.children.size() % 2 == 1 && node->tag == Tag::Merge) {
      parent.has_merge = true;
    }
    parent.nodes += node->nodes;
    parent.bytes += node->bytes;
    parent.depth = std::max(parent.depth, node->depth + 1);
    if (parent.depth > kMaxDepth) messages_.fail("nesting too deep", mark);
    if (parent.nodes > kMaxNodes) {
      messages_.fail("document too large: with its aliases expanded it holds more than " +
                         std::to_string(kMaxNodes) + " nodes",
                     mark);
    }
    if (parent.bytes > text_budget_) {
      messages_.fail("document too large: with its aliases expanded it holds more than " +
                         std::to_string(text_budget_ >> 20) + " MiB of text",
                     mark);
    }
    return nullptr;
  }

 public:
  NodeArena nodes_;

 private:
  const Messages& messages_;
  const uint64_t text_budget_;
  std::unordered_map<std::string, Node*> anchors_;
  std::vector<Node*> open_;
  bool recursive_ = false;
  std::string recursive_anchor_;
  Mark recursive_mark_;
};

// ---------------------------------------------------------------------------
// Constructing values from nodes

class Constructor {
 public:
  explicit Constructor(const Messages& messages) : messages_(messages) {}

  Json construct_document(Node* root) {
    // Scalars are made as they are met; the entries of collections are
    // gone through later, level by level.
    construct(root);
    for (std::size_t i = 0; i < pending_.size(); ++i) fill(pending_[i]);
    return build(*root);
  }

 private:
  [[noreturn]] void fail(const std::string& problem, const Node& node) const {
    messages_.fail(problem, node.start);
  }

  void construct(Node* node) {
    if (node->constructed) return;
    switch (node->tag) {
      case Tag::Seq:
      case Tag::Map:
        pending_.push_back(node);
        break;
      case Tag::Str:
      case Tag::Int:
      case Tag::Float:
      case Tag::Bool:
      case Tag::Null:
      case Tag::Timestamp:
        if (node->kind != Kind::Scalar) {
          fail("expected a scalar node, but found " + std::string(node_id(*node)), *node);
        }
        node->value = scalar(*node);
        break;
      default:
        fail("could not determine a constructor for the tag " +
                 py_repr(tag_name(node->tag, node->other_tag)),
             *node);
    }
    node->constructed = true;
  }

  static Json scalar(Node& node) {
    switch (node.tag) {
      case Tag::Int: return construct_int(node.text);
      case Tag::Float: return construct_float(node.text);
      case Tag::Bool: return construct_bool(node.text);
      case Tag::Null: return Json(nullptr);
      case Tag::Timestamp: return construct_timestamp(node.text, node.stamp);
      default: return Json(node.text);
    }
  }

  void fill(Node* node) {
    if (node->tag == Tag::Seq) {
      if (node->kind != Kind::Sequence) {
        fail("expected a sequence node, but found " + std::string(node_id(*node)), *node);
      }
      for (Node* item : node->children) construct(item);
      return;
    }
    if (node->kind != Kind::Mapping) {
      fail("expected a mapping node, but found " + std::string(node_id(*node)), *node);
    }
    flatten(*node);
    for_each_entry(*node, [&](Node* key, Node* value) {
      construct(key);
      if (key->tag == Tag::Seq || key->tag == Tag::Map) {
        messages_.fail("while constructing a mapping", node->start, "found unhashable key", key->start);
      }
      construct(value);
    });
  }

  template <typename F>
  static void for_each_entry(const Node& node, F&& f) {
    if (node.has_merge) {
      for (const auto& [key, value] : node.flat) f(key, value);
      return;
    }
    for (std::size_t i = 0; i + 1 < node.children.size(); i += 2) f(node.children[i], node.children[i + 1]);
  }

  // Applies the merge keys of a mapping: the entries of the merged
  // mappings come first (of a list, the later mapping's before the
  // earlier's), then the mapping's own. A "=" key is an ordinary text key.
  void flatten(Node& node) {
    if (node.flattened) return;
    node.flattened = true;
    if (!node.has_merge) {
      for (std::size_t i = 0; i + 1 < node.children.size(); i += 2) {
        if (node.children[i]->tag == Tag::Value) node.children[i]->tag = Tag::Str;
      }
      return;
    }
    std::vector<std::pair<Node*, Node*>> merged;
    std::vector<std::pair<Node*, Node*>> own;
    for (std::size_t i = 0; i + 1 < node.children.size(); i += 2) {
      Node* key = node.children[i];
      Node* value = node.children[i + 1];
      if (key->tag == Tag::Merge) {
        if (value->kind == Kind::Mapping) {
          flatten(*value);
          append_entries(merged, *value);
        } else if (value->kind == Kind::Sequence) {
          for (Node* sub : value->children) {
            if (sub->kind != Kind::Mapping) {
              messages_.fail("while constructing a mapping", node.start,
                             "expected a mapping for merging, but found " + std::string(node_id(*sub)),
                             sub->start);
            }
            flatten(*sub);
          }
          for (auto it = value->children.rbegin(); it != value->children.rend(); ++it) {
            append_entries(merged, **it);
          }
        } else {
          messages_.fail("while constructing a mapping", node.start,
                         "expected a mapping or list of mappings for merging, but found " +
                             std::string(node_id(*value)),
                         value->start);
        }
        continue;
      }
      if (key->tag == Tag::Value) key->tag = Tag::Str;
      own.emplace_back(key, value);
    }
    merged.insert(merged.end(), own.begin(), own.end());
    node.flat = std::move(merged);
  }

  static void append_entries(std::vector<std::pair<Node*, Node*>>& out, const Node& node) {
    for_each_entry(node, [&](Node* key, Node* value) { out.emplace_back(key, value); });
  }

  // The key under which an entry is kept: keys that are equal as values
  // (1, 1.0 and true; the same instant in two zones) share the text of the
  // first of them.
  static std::string identity(const Node& key) {
    const Json& v = key.value;
    switch (v.type()) {
      case Json::value_t::null: return "n";
      case Json::value_t::boolean: return v.get<bool>() ? "i1" : "i0";
      case Json::value_t::number_integer: return "i" + std::to_string(v.get<int64_t>());
      case Json::value_t::number_unsigned: return "i" + std::to_string(v.get<uint64_t>());
      case Json::value_t::number_float: {
        const double d = v.get<double>();
        if (std::isnan(d)) {
          // Never equal to another NaN, only to itself.
          char id[32];
          std::snprintf(id, sizeof id, "x%p", static_cast<const void*>(&key));
          return id;
        }
        if (std::isinf(d)) return d > 0 ? "f+inf" : "f-inf";
        if (d == std::floor(d)) {
          if (std::fabs(d) < 9e18) return "i" + std::to_string(static_cast<int64_t>(d));
          char digits[400];
          std::snprintf(digits, sizeof digits, "i%.0f", d);
          return digits;
        }
        return "f" + py_float_repr(d);
      }
      default: break;
    }
    const std::string& s = v.get_ref<const std::string&>();
    switch (key.stamp) {
      case Stamp::Date: return "d" + s;
      case Stamp::Naive: return "t" + s;
      case Stamp::Aware: return "u" + utc_instant(s);
      default: return "s" + s;
    }
  }

  Json build(const Node& node) {
    if (node.kind == Kind::Scalar) return node.value;
    if (node.kind == Kind::Sequence) {
      Json array = Json::array();
      array.get_ref<Json::array_t&>().reserve(node.children.size());
      for (const Node* item : node.children) array.push_back(build(*item));
      return array;
    }
    Json object = Json::object();
    // Texts of keys that are no plain text, by the value they stand for.
    std::optional<std::unordered_map<std::string, std::string>> texts;
    for_each_entry(node, [&](const Node* key, const Node* value) {
      const bool plain_text = key->value.is_string() && key->stamp != Stamp::Aware;
      if (plain_text) {
        object[key->value.get_ref<const std::string&>()] = build(*value);
        return;
      }
      if (!texts) texts.emplace();
      const auto [it, fresh] = texts->try_emplace(identity(*key), std::string());
      if (fresh) it->second = key_text(key->value);
      object[it->second] = build(*value);
    });
    return object;
  }

  const Messages& messages_;
  std::vector<Node*> pending_;
};

// A stream must be well-formed UTF-8 and hold only printable characters
// (others only as escapes in double-quoted scalars).
void check_text(std::string_view text, std::string_view source) {
  try {
    pytext::check_utf8(text);
  } catch (const UnicodeDecodeError& e) {
    char problem[96];
    std::snprintf(problem, sizeof problem, "'utf-8' codec can't decode byte #x%02x: ",
                  static_cast<unsigned>(static_cast<unsigned char>(text[e.start()])));
    throw YAMLError(problem + e.reason() + "\n  in \"" + std::string(source) + "\", position " +
                        std::to_string(e.start()),
                    std::current_exception());
  }
  std::size_t pos = 0;
  for (std::size_t index = 0; pos < text.size(); ++index) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    const char32_t c = byte < 0x80 ? (++pos, byte) : utf8::decode(text, pos);
    if (yaml_printable(c)) continue;
    char code[16];
    std::snprintf(code, sizeof code, "#x%04x", static_cast<unsigned>(c));
    throw YAMLError("unacceptable character " + std::string(code) +
                    ": special characters are not allowed\n  in \"" + std::string(source) +
                    "\", position " + std::to_string(index));
  }
}

}  // namespace

bool yaml_printable(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || c == 0x85 ||
         (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

std::string_view yaml_resolve_plain(std::string_view text) {
  if (text.empty()) return "null";
  if (text.back() == '\n') {
    // Only a text given with a tag of its own ends with a line feed.
    return text.size() == 1 ? "str" : resolve_exact(text.substr(0, text.size() - 1));
  }
  return resolve_exact(text);
}

Json yaml_loads(std::string_view text, std::string_view source_name) {
  check_text(text, source_name);
  const Messages messages(source_name, first_misplaced_tab(text));
  Composer composer(messages, text.size());
  Node* root = nullptr;
  {
    Parser parser(text, messages);
    root = composer.compose(parser);
  }
  if (root == nullptr) return Json(nullptr);
  Constructor constructor(messages);
  return constructor.construct_document(root);
}

}  // namespace base
