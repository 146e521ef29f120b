#include "base/json.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <random>
#include <vector>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "base/utf8.hpp"

namespace base {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned unit) {
  out += "\\u";
  out += kHex[(unit >> 12) & 0xF];
  out += kHex[(unit >> 8) & 0xF];
  out += kHex[(unit >> 4) & 0xF];
  out += kHex[unit & 0xF];
}

void write_string(std::string& out, std::string_view s, bool ensure_ascii) {
  out += '"';
  std::size_t pos = 0;
  while (pos < s.size()) {
    // Copy the longest run that needs no escaping in one go.
    std::size_t run = pos;
    while (run < s.size()) {
      const auto c = static_cast<unsigned char>(s[run]);
      if (c < 0x20 || c == '"' || c == '\\' || (ensure_ascii && c >= 0x7F)) break;
      if (!ensure_ascii && c >= 0x80) break;
      ++run;
    }
    out.append(s.data() + pos, run - pos);
    pos = run;
    if (pos >= s.size()) break;
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
      ++pos;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: append_u_escape(out, c);
      }
      continue;
    }
    const char32_t cp = utf8::decode(s, pos);
    if (!ensure_ascii) {
      utf8::append(out, cp);
    } else if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      append_u_escape(out, 0xD800 + (v >> 10));
      append_u_escape(out, 0xDC00 + (v & 0x3FF));
    } else {
      append_u_escape(out, cp);
    }
  }
  out += '"';
}

// Values read are at most kMaxJsonDepth deep; the margin is for values that
// wrap read ones.
constexpr int kMaxWriteDepth = 2 * kMaxJsonDepth;

struct Writer {
  const DumpOptions& opt;
  std::string item_sep;
  std::string out;

  void newline(int level) {
    out += '\n';
    out.append(static_cast<std::size_t>(*opt.indent) * level, ' ');
  }

  void write_float(double d) {
    if (std::isnan(d) || std::isinf(d)) {
      if (!opt.allow_nan) {
        throw ValueError("Out of range float values are not JSON compliant");
      }
      out += std::isnan(d) ? "NaN" : (d > 0 ? "Infinity" : "-Infinity");
      return;
    }
    out += py_float_repr(d);
  }

  void write(const Json& v, int level) {
    if (level >= kMaxWriteDepth && (v.is_array() || v.is_object()) && !v.empty()) {
      throw ValueError("JSON value nested too deeply to write (more than " +
                       std::to_string(kMaxWriteDepth) + " levels)");
    }
    switch (v.type()) {
      case Json::value_t::null: out += "null"; break;
      case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
      case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
      case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
      case Json::value_t::number_float: write_float(v.get<double>()); break;
      case Json::value_t::string:
        write_string(out, v.get_ref<const std::string&>(), opt.ensure_ascii);
        break;
      case Json::value_t::array: write_array(v, level); break;
      case Json::value_t::object: write_object(v, level); break;
      case Json::value_t::binary:
        throw TypeError("Object of type bytes is not JSON serializable");
      case Json::value_t::discarded: out += "null"; break;
    }
  }

  void write_array(const Json& v, int level) {
    if (v.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const auto& item : v) {
      if (!first) out += item_sep;
      first = false;
      if (opt.indent) newline(level + 1);
      write(item, level + 1);
    }
    if (opt.indent) newline(level);
    out += ']';
  }

  void write_object(const Json& v, int level) {
    if (v.empty()) {
      out += "{}";
      return;
    }
    std::vector<Json::const_iterator> items;
    items.reserve(v.size());
    for (auto it = v.begin(); it != v.end(); ++it) items.push_back(it);
    if (opt.sort_keys) {
      std::stable_sort(items.begin(), items.end(),
                       [](const auto& a, const auto& b) { return a.key() < b.key(); });
    }
    out += '{';
    bool first = true;
    for (const auto& it : items) {
      if (!first) out += item_sep;
      first = false;
      if (opt.indent) newline(level + 1);
      write_string(out, it.key(), opt.ensure_ascii);
      out += opt.key_separator;
      write(it.value(), level + 1);
    }
    if (opt.indent) newline(level);
    out += '}';
  }
};

}  // namespace

std::string dumps(const Json& value, const DumpOptions& options) {
  Writer w{options, options.item_separator.value_or(options.indent ? "," : ", "), {}};
  w.write(value, 0);
  return std::move(w.out);
}

std::string dumps_canonical(const Json& value, bool ensure_ascii) {
  return dumps(value, {.item_separator = ",", .key_separator = ":", .sort_keys = true,
                       .ensure_ascii = ensure_ascii});
}

namespace json_detail {
namespace {

// SipHash-1-3 with a per-process random key.
struct SipKey {
  std::uint64_t k0, k1;
};

SipKey random_sip_key() noexcept {
  SipKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  try {
    std::random_device device;
    key.k0 ^= (std::uint64_t{device()} << 32) ^ device();
    key.k1 ^= (std::uint64_t{device()} << 32) ^ device();
  } catch (...) {
    // No random source: fall back on the clock and an address.
    key.k0 ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    key.k1 ^= reinterpret_cast<std::uintptr_t>(&key);
  }
  return key;
}

constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() noexcept {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void absorb(std::uint64_t m) noexcept {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

std::size_t key_hash(std::string_view key) noexcept {
  static const SipKey k = random_sip_key();
  SipState s{k.k0 ^ 0x736f6d6570736575ULL, k.k1 ^ 0x646f72616e646f6dULL, k.k0 ^ 0x6c7967656e657261ULL,
             k.k1 ^ 0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(key.data());
  const std::size_t n = key.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m;
    std::memcpy(&m, p + i, 8);
    s.absorb(m);
  }
  std::uint64_t last = static_cast<std::uint64_t>(n) << 56;
  for (std::size_t j = 0; i + j < n; ++j) last |= std::uint64_t{p[i + j]} << (8 * j);
  s.absorb(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return static_cast<std::size_t>(s.v0 ^ s.v1 ^ s.v2 ^ s.v3);
}

}  // namespace json_detail

JSONDecodeError::JSONDecodeError(std::string msg, std::size_t lineno, std::size_t colno, std::size_t pos)
    : ValueError(msg + ": line " + std::to_string(lineno) + " column " + std::to_string(colno) + " (char " +
                 std::to_string(pos) + ")"),
      msg_(std::move(msg)),
      lineno_(lineno),
      colno_(colno),
      pos_(pos) {}

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The double nearest to a JSON number text; beyond the range of a double
// an infinity, below it zero, as float() has them.
double to_double(std::string_view number) {
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc() && end == number.data() + number.size()) return value;
  // Out of range: the C library tells overflow from underflow, in the C
  // locale whatever the process's locale.
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string text(number);
  return ::strtod_l(text.c_str(), nullptr, c_locale);
}

// A recursive-descent reader over UTF-8 text, nesting bounded by
// kMaxJsonDepth. Positions are byte offsets until an error reports them.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  Json document() {
    skip_space();
    Json result = value(0);
    skip_space();
    if (i_ != s_.size()) fail("Extra data", i_);
    return result;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;

  // Lines, columns and offsets count characters, not bytes.
  [[noreturn]] void fail(std::string msg, std::size_t at) const {
    std::size_t line = 1, column = 1, chars = 0;
    for (std::size_t b = 0; b < at && b < s_.size(); ++b) {
      const auto c = static_cast<unsigned char>(s_[b]);
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte
      ++chars;
      if (c == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw JSONDecodeError(std::move(msg), line, column, chars);
  }

  bool at(char c) const noexcept { return i_ < s_.size() && s_[i_] == c; }

  void skip_space() noexcept {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++i_;
    }
  }

  bool word(std::string_view w) noexcept {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }

  void enter(int depth) const {
    if (depth > kMaxJsonDepth) {
      fail("Too deeply nested (more than " + std::to_string(kMaxJsonDepth) + " levels)", i_);
    }
  }

  Json value(int depth) {
    if (i_ < s_.size()) {
      switch (s_[i_]) {
        case '"': return Json(string());
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case 'n':
          if (word("null")) return nullptr;
          break;
        case 't':
          if (word("true")) return true;
          break;
        case 'f':
          if (word("false")) return false;
          break;
        case 'N':
          if (word("NaN")) return std::numeric_limits<double>::quiet_NaN();
          break;
        case 'I':
          if (word("Infinity")) return std::numeric_limits<double>::infinity();
          break;
        case '-':
          if (s_.substr(i_ + 1, 8) == "Infinity") {
            i_ += 9;
            return -std::numeric_limits<double>::infinity();
          }
          break;
        default: break;
      }
      if (auto n = number()) return std::move(*n);
    }
    fail("Expecting value", i_);
  }

  Json object(int depth) {
    enter(depth);
    ++i_;  // '{'
    Json result = Json::object();
    auto& members = result.get_ref<Json::object_t&>();
    skip_space();
    if (at('}')) {
      ++i_;
      return result;
    }
    for (;;) {
      if (!at('"')) fail("Expecting property name enclosed in double quotes", i_);
      std::string key = string();
      skip_space();
      if (!at(':')) fail("Expecting ':' delimiter", i_);
      ++i_;
      skip_space();
      Json item = value(depth);
      // A key given again keeps its first position and takes the new value.
      if (auto [it, added] = members.emplace(std::move(key), std::move(item)); !added) {
        it->second = std::move(item);
      }
      skip_space();
      if (at('}')) {
        ++i_;
        return result;
      }
      if (!at(',')) fail("Expecting ',' delimiter", i_);
      ++i_;
      skip_space();
    }
  }

  Json array(int depth) {
    enter(depth);
    ++i_;  // '['
    Json result = Json::array();
    auto& items = result.get_ref<Json::array_t&>();
    skip_space();
    if (at(']')) {
      ++i_;
      return result;
    }
    for (;;) {
      items.push_back(value(depth));
      skip_space();
      if (at(']')) {
        ++i_;
        return result;
      }
      if (!at(',')) fail("Expecting ',' delimiter", i_);
      ++i_;
      skip_space();
    }
  }

  // Four hex digits at `pos` (the text holds them), or -1.
  long hex4(std::size_t pos) const noexcept {
    long v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int d = hex_value(s_[pos + k]);
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  }

  std::string string() {
    const std::size_t begin = i_;
    const std::size_t n = s_.size();
    ++i_;  // '"'
    std::string out;
    for (;;) {
      std::size_t j = i_;
      while (j < n) {
        const auto c = static_cast<unsigned char>(s_[j]);
        if (c == '"' || c == '\\') break;
        if (c < 0x20) fail("Invalid control character at", j);
        ++j;
      }
      out.append(s_.data() + i_, j - i_);
      if (j >= n) fail("Unterminated string starting at", begin);
      if (s_[j] == '"') {
        i_ = j + 1;
        return out;
      }
      const std::size_t escape = j + 1;  // the character after the backslash
      if (escape >= n) fail("Unterminated string starting at", begin);
      const char c = s_[escape];
      if (c != 'u') {
        switch (c) {
          case '"': case '\\': case '/': out += c; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          default: fail("Invalid \\escape", j);
        }
        i_ = escape + 1;
        continue;
      }
      // \uXXXX, and a surrogate pair as two of them. (A closing quote must
      // still follow, hence ">=".)
      std::size_t end = escape + 5;
      if (end >= n) fail("Invalid \\uXXXX escape", escape);
      const long unit = hex4(escape + 1);
      if (unit < 0) fail("Invalid \\uXXXX escape", escape);
      char32_t cp = static_cast<char32_t>(unit);
      if (cp >= 0xD800 && cp <= 0xDBFF && end + 6 < n && s_[end] == '\\' && s_[end + 1] == 'u') {
        const long low = hex4(end + 2);
        if (low < 0) fail("Invalid \\uXXXX escape", end + 1);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
          end += 6;
        }
      }
      // Text is kept as UTF-8, which has no form for a lone surrogate.
      if (cp >= 0xD800 && cp <= 0xDFFF) fail("Unpaired surrogate in \\uXXXX escape", escape);
      utf8::append(out, cp);
      i_ = end;
    }
  }

  // A number as the reference reader matches it: -?(0|[1-9]\d*)(\.\d+)?([eE][-+]?\d+)?
  // with a fraction or exponent only taken whole. Nothing when none starts here.
  std::optional<Json> number() {
    const std::size_t n = s_.size();
    const std::size_t start = i_;
    std::size_t j = i_;
    if (s_[j] == '-' && ++j >= n) return std::nullopt;
    if (s_[j] >= '1' && s_[j] <= '9') {
      while (j < n && is_digit(s_[j])) ++j;
    } else if (s_[j] == '0') {
      ++j;
    } else {
      return std::nullopt;
    }
    bool is_float = false;
    if (j + 1 < n && s_[j] == '.' && is_digit(s_[j + 1])) {
      is_float = true;
      j += 2;
      while (j < n && is_digit(s_[j])) ++j;
    }
    if (j + 1 < n && (s_[j] == 'e' || s_[j] == 'E')) {
      const std::size_t e = j++;
      if (j + 1 < n && (s_[j] == '-' || s_[j] == '+')) ++j;
      while (j < n && is_digit(s_[j])) ++j;
      if (is_digit(s_[j - 1])) {
        is_float = true;
      } else {
        j = e;
      }
    }
    i_ = j;
    const std::string_view text = s_.substr(start, j - start);
    if (is_float) return Json(to_double(text));
    // Integers beyond 64 bits become the nearest double (an infinity past
    // a double's range), as numbers too large for the value type do.
    std::int64_t signed_value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), signed_value).ec == std::errc()) {
      return Json(signed_value);
    }
    std::uint64_t unsigned_value = 0;
    if (text.front() != '-' &&
        std::from_chars(text.data(), text.data() + text.size(), unsigned_value).ec == std::errc()) {
      return Json(unsigned_value);
    }
    return Json(to_double(text));
  }
};

}  // namespace

Json loads(std::string_view text) {
  pytext::check_utf8(text);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return Reader(text).document();
}

}  // namespace base
