// Reading YAML with the YAML 1.1 type rules of a safe loader (writing is in
// yaml_dump.cpp).
#include "base/yaml.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "base/utf8.hpp"

namespace base {
namespace {

// ---------------------------------------------------------------------------
// YAML 1.1 scalar resolution

class Pattern {
 public:
  explicit Pattern(const char* pattern, uint32_t flags = 0) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                          flags | PCRE2_DOLLAR_ENDONLY | PCRE2_UTF, &error, &offset, nullptr);
    if (code_ == nullptr) throw RuntimeError("bad YAML resolver pattern");
    // Machine code where the platform has it; the interpreter otherwise.
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
  }
  ~Pattern() { pcre2_code_free(code_); }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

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

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string without_underscores(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '_') out += c;
  return out;
}

std::string position_suffix(std::string_view source, const YAML::Mark& mark) {
  if (mark.is_null()) return {};
  return "\n  in \"" + std::string(source) + "\", line " + std::to_string(mark.line + 1) +
         ", column " + std::to_string(mark.column + 1);
}

[[noreturn]] void fail(std::string_view source, const YAML::Mark& mark, const std::string& problem) {
  throw YAMLError(problem + position_suffix(source, mark));
}

// An integer from its digits in `base`; ValueError (as int() words it) for
// anything else. Beyond 64 bits the magnitude is kept as a float.
Json integer_of(const std::string& digits, int base, int sign) {
  auto invalid = [&] {
    return ValueError("invalid literal for int() with base " + std::to_string(base) + ": " + py_repr(digits));
  };
  if (digits.empty()) throw invalid();
  unsigned __int128 acc = 0;
  bool huge = false;
  double approx = 0;
  for (char c : digits) {
    const int d = (c >= '0' && c <= '9') ? c - '0'
                  : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                           : 99;
    if (d >= base) throw invalid();
    approx = approx * base + d;
    if (!huge) {
      acc = acc * base + d;
      huge = acc > std::numeric_limits<uint64_t>::max();
    }
  }
  if (huge) return Json(sign * approx);
  if (sign < 0) {
    if (acc > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + 1)
      return Json(-static_cast<double>(acc));
    return Json(static_cast<int64_t>(-static_cast<__int128>(acc)));
  }
  if (acc > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()))
    return Json(static_cast<uint64_t>(acc));
  return Json(static_cast<int64_t>(acc));
}

// The integer of an int scalar (plain, or tagged !!int): underscores
// dropped, an optional sign, then 0b binary, 0x hexadecimal, 0 octal, base
// 60 with ":", or decimal.
Json construct_int(std::string_view raw) {
  std::string value = without_underscores(raw);
  int sign = 1;
  if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
    if (value[0] == '-') sign = -1;
    value.erase(0, 1);
  }
  if (value == "0") return Json(0);
  if (value.rfind("0b", 0) == 0) return integer_of(value.substr(2), 2, sign);
  if (value.rfind("0x", 0) == 0) return integer_of(value.substr(2), 16, sign);
  if (!value.empty() && value[0] == '0') return integer_of(value, 8, sign);
  if (value.find(':') != std::string::npos) {
    Json total = 0;
    std::size_t start = 0;
    while (true) {
      const std::size_t colon = value.find(':', start);
      const std::string part = value.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      const Json digit = integer_of(part, 10, 1);
      // Exact while both stay well inside 64 bits, approximate beyond.
      constexpr int64_t kExact = int64_t{1} << 50;
      const auto exact = [&](const Json& v) {
        return v.is_number_integer() && !v.is_number_unsigned() && v.get<int64_t>() < kExact;
      };
      if (exact(total) && exact(digit)) {
        total = total.get<int64_t>() * 60 + digit.get<int64_t>();
      } else {
        total = total.get<double>() * 60 + digit.get<double>();
      }
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    return total.is_number_float() ? Json(sign * total.get<double>()) : Json(sign * total.get<int64_t>());
  }
  return integer_of(value, 10, sign);
}

// A decimal float text the way float() reads one: digits with an optional
// fraction and exponent, or inf, infinity and nan.
bool float_text_ok(std::string_view text) {
  static const Pattern p(
      "^[ \\t\\n\\r\\f\\v]*[-+]?(?:[0-9]+\\.?[0-9]*(?:e[-+]?[0-9]+)?|\\.[0-9]+(?:e[-+]?[0-9]+)?"
      "|inf|infinity|nan)[ \\t\\n\\r\\f\\v]*$");
  return p.matches(text);
}

// The float of a float scalar (plain, or tagged !!float): underscores
// dropped, letters lower-cased, .inf / .nan, base 60 with ":", or decimal.
// A tagged text that is no number fails with ValueError as float() words it.
Json construct_float(std::string_view raw) {
  std::string value = without_underscores(raw);
  for (auto& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  double sign = 1;
  if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
    if (value[0] == '-') sign = -1;
    value.erase(0, 1);
  }
  if (value == ".inf") return Json(sign * std::numeric_limits<double>::infinity());
  if (value == ".nan") return Json(std::numeric_limits<double>::quiet_NaN());
  auto number = [](const std::string& text) {
    if (!float_text_ok(text)) throw ValueError("could not convert string to float: " + py_repr(text));
    return std::strtod(text.c_str(), nullptr);
  };
  if (value.find(':') != std::string::npos) {
    double total = 0;
    std::size_t start = 0;
    while (true) {
      const std::size_t colon = value.find(':', start);
      const std::string part = value.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      total = total * 60 + number(part);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    return Json(sign * total);
  }
  return Json(sign * number(value));
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Dates and date-times in the text form of the platform's other clients.
// An impossible date, time or offset fails with ValueError, as the date
// types word it.
Json construct_timestamp(std::string_view raw) {
  std::string text(raw);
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
  auto bad = [](const char* what) { throw ValueError(what); };
  if (year < 1) bad("year 0 is out of range");
  if (month < 1 || month > 12) bad("month must be in 1..12");
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int mdays = kDays[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
  if (day < 1 || day > mdays) bad("day is out of range for month");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  std::string out = buf;
  if (i >= text.size()) return Json(out);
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
  if (hour > 23) bad("hour must be in 0..23");
  if (minute > 59) bad("minute must be in 0..59");
  if (second > 59) bad("second must be in 0..59");
  std::string fraction;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) fraction += text[i++];
  }
  fraction = fraction.substr(0, 6);
  while (fraction.size() < 6) fraction += '0';
  std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", hour, minute, second);
  out += buf;
  if (fraction != "000000") out += "." + fraction;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size()) {
    if (text[i] == 'Z') {
      out += "+00:00";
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
        bad("offset must be a timedelta strictly between -timedelta(hours=24) and timedelta(hours=24)");
      }
      std::snprintf(buf, sizeof buf, "%c%02d:%02d", total == 0 ? '+' : sign, total / 60, total % 60);
      out += buf;
    }
  }
  return Json(out);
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
// Building values from parser events

constexpr std::size_t kMaxNodes = 2'000'000;
constexpr std::size_t kMaxDepth = 2000;

struct Frame {
  enum Kind { Seq, Map } kind;
  YAML::Mark mark;
  YAML::anchor_t anchor;
  Json seq = Json::array();
  // Map: collected pairs, merge sources and a pending key.
  std::vector<std::pair<std::string, Json>> pairs;
  std::vector<std::vector<std::pair<std::string, Json>>> merges;
  std::optional<Json> key;
  bool key_is_merge = false;
  bool key_unhashable = false;
  std::size_t nodes = 1;
};

class Builder : public YAML::EventHandler {
 public:
  explicit Builder(std::string_view source) : source_(source) {}

  bool done = false;
  Json result;
  std::size_t documents = 0;

  void OnDocumentStart(const YAML::Mark&) override { ++documents; }
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    add(Json(nullptr), mark, anchor, 1, false);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    auto it = anchors_.find(anchor);
    if (it == anchors_.end()) fail(source_, mark, "found recursive or undefined alias");
    const auto& [value, nodes] = it->second;
    add(value, mark, 0, nodes, false);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    bool is_merge = false;
    Json v;
    if (tag == "?" || tag.empty()) {
      const std::string_view kind = yaml_resolve_plain(value);
      if (kind == "bool") {
        v = value[0] == 'y' || value[0] == 'Y' || value[0] == 't' || value[0] == 'T' ||
            value == "on" || value == "On" || value == "ON";
      } else if (kind == "int") {
        v = construct_int(value);
      } else if (kind == "float") {
        v = construct_float(value);
      } else if (kind == "null") {
        v = nullptr;
      } else if (kind == "timestamp") {
        v = construct_timestamp(value);
      } else if (kind == "merge") {
        v = value;
        is_merge = true;
      } else {
        v = value;
      }
    } else if (tag == "!" || tag == "tag:yaml.org,2002:str") {
      v = value;
    } else if (tag == "tag:yaml.org,2002:int") {
      v = construct_int(value);
    } else if (tag == "tag:yaml.org,2002:float") {
      v = construct_float(value);
    } else if (tag == "tag:yaml.org,2002:bool") {
      // Any letter case; anything else is a KeyError of the lowered text.
      const std::string lowered = ascii_lower(value);
      if (lowered == "yes" || lowered == "true" || lowered == "on") v = true;
      else if (lowered == "no" || lowered == "false" || lowered == "off") v = false;
      else throw KeyError(lowered);
    } else if (tag == "tag:yaml.org,2002:null") {
      v = nullptr;
    } else if (tag == "tag:yaml.org,2002:timestamp") {
      if (!timestamp_re().matches(value)) fail(source_, mark, "invalid timestamp " + py_repr(value));
      v = construct_timestamp(value);
    } else {
      fail(source_, mark,
           "could not determine a constructor for the tag " + py_repr(tag));
    }
    add(std::move(v), mark, anchor, 1, is_merge);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    check_tag(mark, tag, "tag:yaml.org,2002:seq");
    push(Frame::Seq, mark, anchor);
  }
  void OnSequenceEnd() override {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    add(std::move(frame.seq), frame.mark, frame.anchor, frame.nodes, false);
  }

  void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    check_tag(mark, tag, "tag:yaml.org,2002:map");
    push(Frame::Map, mark, anchor);
  }
  void OnMapEnd() override {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    // Merged entries first, in the order of the merge keys, then the
    // mapping's own entries; a later entry of a key replaces the value in
    // the key's first place.
    Json object = Json::object();
    for (auto& source : frame.merges)
      for (auto& [k, v] : source) object[k] = std::move(v);
    for (auto& [k, v] : frame.pairs) object[k] = std::move(v);
    add(std::move(object), frame.mark, frame.anchor, frame.nodes, false);
  }

 private:
  using Pairs = std::vector<std::pair<std::string, Json>>;

  static Pairs flatten(const Json& object) {
    Pairs out;
    for (auto it = object.begin(); it != object.end(); ++it) out.emplace_back(it.key(), it.value());
    return out;
  }

  void check_tag(const YAML::Mark& mark, const std::string& tag, const char* standard) {
    if (tag == "?" || tag.empty() || tag == "!" || tag == standard) return;
    fail(source_, mark, "could not determine a constructor for the tag " + py_repr(tag));
  }

  void push(Frame::Kind kind, const YAML::Mark& mark, YAML::anchor_t anchor) {
    if (stack_.size() >= kMaxDepth) fail(source_, mark, "nesting too deep");
    Frame f{kind, mark, anchor};
    stack_.push_back(std::move(f));
  }

  void add(Json value, const YAML::Mark& mark, YAML::anchor_t anchor, std::size_t nodes,
           bool is_merge_key) {
    total_nodes_ += nodes;
    if (total_nodes_ > kMaxNodes) fail(source_, mark, "document too large (aliases expand too far)");
    if (anchor != 0) anchors_[anchor] = {value, nodes};
    if (stack_.empty()) {
      result = std::move(value);
      done = true;
      return;
    }
    Frame& top = stack_.back();
    top.nodes += nodes;
    if (top.kind == Frame::Seq) {
      top.seq.push_back(std::move(value));
      return;
    }
    if (!top.key) {
      if (value.is_array() || value.is_object()) {
        fail(source_, mark, "while constructing a mapping\nfound unhashable key");
      }
      top.key_is_merge = is_merge_key;
      top.key = std::move(value);
      return;
    }
    if (top.key_is_merge) {
      if (value.is_object()) {
        top.merges.push_back(flatten(value));
      } else if (value.is_array()) {
        // Each element must be a mapping; later ones are overridden by earlier ones.
        std::vector<Pairs> sources;
        for (const auto& item : value) {
          if (!item.is_object()) {
            fail(source_, mark,
                 "while constructing a mapping\nexpected a mapping for merging");
          }
          sources.push_back(flatten(item));
        }
        Pairs combined;
        for (auto it = sources.rbegin(); it != sources.rend(); ++it)
          for (auto& p : *it) combined.push_back(p);
        top.merges.push_back(std::move(combined));
      } else {
        fail(source_, mark,
             "while constructing a mapping\nexpected a mapping or list of mappings for merging");
      }
    } else {
      top.pairs.emplace_back(key_text(*top.key), std::move(value));
    }
    top.key.reset();
    top.key_is_merge = false;
  }

  std::string_view source_;
  std::vector<Frame> stack_;
  // Anchored values with their node counts.
  std::map<YAML::anchor_t, std::pair<Json, std::size_t>> anchors_;
  std::size_t total_nodes_ = 0;
};

// A stream may hold only printable characters (others only as escapes in
// double-quoted scalars).
void check_printable(std::string_view text, std::string_view source) {
  std::size_t pos = 0;
  for (std::size_t index = 0; pos < text.size(); ++index) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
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
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL")
    return "null";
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

Json yaml_loads(std::string_view text, std::string_view source_name) {
  const std::string normalized = pytext::normalize_newlines(text);
  check_printable(normalized, source_name);
  std::istringstream in(normalized);
  Builder builder(source_name);
  try {
    YAML::Parser parser(in);
    if (!parser.HandleNextDocument(builder)) return Json(nullptr);
    Builder second(source_name);
    if (parser.HandleNextDocument(second)) {
      throw YAMLError("expected a single document in the stream\n  in \"" +
                      std::string(source_name) + "\"\nbut found another document");
    }
  } catch (const YAML::Exception& e) {
    throw YAMLError(e.msg + position_suffix(source_name, e.mark));
  }
  return builder.done ? builder.result : Json(nullptr);
}

}  // namespace base
