#include "base/pyrepr.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unicode/uchar.h>

#include "base/errors.hpp"
#include "base/utf8.hpp"

namespace base {
namespace {

void append_hex(std::string& out, char prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  out += prefix;
  for (int i = digits - 1; i >= 0; --i) out += kHex[(value >> (4 * i)) & 0xF];
}

// A character outside what quoted text shows as itself: \xNN, \uNNNN or
// \UNNNNNNNN, the shortest that holds it.
void append_escaped(std::string& out, char32_t cp) {
  if (cp < 0x100) {
    append_hex(out, 'x', cp, 2);
  } else if (cp < 0x10000) {
    append_hex(out, 'u', cp, 4);
  } else {
    append_hex(out, 'U', cp, 8);
  }
}

void repr_into(std::string& out, const Json& v, int depth = 0);

// Values read are at most kMaxJsonDepth deep; deeper lists and mappings
// (built by code) show as [...] and {...} past this many levels.
constexpr int kMaxReprDepth = 2 * kMaxJsonDepth;

void repr_text_into(std::string& out, std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  const char quote = (has_single && !has_double) ? '"' : '\'';
  out += quote;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    bool valid = true;
    const std::size_t start = pos;
    const char32_t cp = utf8::decode(text, pos, &valid);
    if (!valid) {
      append_hex(out, 'x', byte, 2);
      continue;
    }
    if (cp == static_cast<char32_t>(quote) || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && !py_is_printable(cp))) {
      append_escaped(out, cp);
    } else {
      out.append(text.data() + start, pos - start);
    }
  }
  out += quote;
}

void repr_into(std::string& out, const Json& v, int depth) {
  if (depth >= kMaxReprDepth && !v.empty() && (v.is_array() || v.is_object())) {
    out += v.is_array() ? "[...]" : "{...}";
    return;
  }
  switch (v.type()) {
    case Json::value_t::null: out += "None"; break;
    case Json::value_t::boolean: out += py_bool(v.get<bool>()); break;
    case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: out += py_float_repr(v.get<double>()); break;
    case Json::value_t::string: repr_text_into(out, v.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ", ";
        first = false;
        repr_into(out, item, depth + 1);
      }
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        repr_text_into(out, it.key());
        out += ": ";
        repr_into(out, it.value(), depth + 1);
      }
      out += '}';
      break;
    }
    case Json::value_t::binary: out += "b''"; break;
    case Json::value_t::discarded: out += "None"; break;
  }
}

// ---- %-formatting ---------------------------------------------------------

struct Spec {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = -1;
  int precision = -1;
  char conv = 0;
};

std::string pad(std::string body, const Spec& spec, bool numeric) {
  const std::size_t len = utf8::length(body);
  if (spec.width < 0 || len >= static_cast<std::size_t>(spec.width)) return body;
  const std::size_t fill = spec.width - len;
  if (spec.left) return body + std::string(fill, ' ');
  if (spec.zero && numeric) {
    std::size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    if (body.size() > sign + 1 && body[sign] == '0' &&
        (body[sign + 1] == 'x' || body[sign + 1] == 'X' || body[sign + 1] == 'o')) {
      sign += 2;
    }
    return body.substr(0, sign) + std::string(fill, '0') + body.substr(sign);
  }
  return std::string(fill, ' ') + body;
}


std::string sign_prefix(bool negative, const Spec& spec) {
  if (negative) return "-";
  if (spec.plus) return "+";
  if (spec.space) return " ";
  return "";
}

std::string format_integer(const Json& arg, const Spec& spec) {
  // %d, %i and %u take any real number (floats are truncated); %x, %X and %o
  // only integers.
  const bool decimal = spec.conv == 'd' || spec.conv == 'i' || spec.conv == 'u';
  long long value;
  if (arg.is_boolean()) {
    value = arg.get<bool>() ? 1 : 0;
  } else if (arg.is_number_float() && decimal) {
    value = static_cast<long long>(std::trunc(arg.get<double>()));
  } else if (arg.is_number_integer()) {
    value = arg.get<long long>();
  } else {
    const char* kind = decimal ? "a real number" : "an integer";
    throw TypeError(std::string("%") + spec.conv + " format: " + kind + " is required, not " +
                    py_type_name(arg));
  }
  const bool negative = value < 0;
  unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                          : static_cast<unsigned long long>(value);
  char buf[32];
  int base = 10;
  if (spec.conv == 'x' || spec.conv == 'X') base = 16;
  if (spec.conv == 'o') base = 8;
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, base);
  std::string digits(buf, res.ptr);
  if (spec.conv == 'X') {
    for (auto& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (spec.precision >= 0 && digits.size() < static_cast<std::size_t>(spec.precision)) {
    digits.insert(0, spec.precision - digits.size(), '0');
  }
  const char* prefix = "";
  if (spec.alt && base == 16) prefix = spec.conv == 'X' ? "0X" : "0x";
  if (spec.alt && base == 8) prefix = "0o";
  return pad(sign_prefix(negative, spec) + prefix + digits, spec, true);
}

std::string format_float(const Json& arg, const Spec& spec) {
  double value;
  if (arg.is_number() || arg.is_boolean()) {
    value = arg.is_boolean() ? (arg.get<bool>() ? 1.0 : 0.0) : arg.get<double>();
  } else {
    throw TypeError(std::string("must be real number, not ") + py_type_name(arg));
  }
  if (std::isnan(value) || std::isinf(value)) {
    std::string body = std::isnan(value) ? "nan" : "inf";
    if (spec.conv >= 'A' && spec.conv <= 'Z') {
      for (auto& c : body) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    Spec no_zero = spec;
    no_zero.zero = false;
    return pad(sign_prefix(std::signbit(value) && !std::isnan(value), spec) + body, no_zero, true);
  }
  const int precision = spec.precision < 0 ? 6 : spec.precision;
  std::string fmt = "%";
  if (spec.alt) fmt += '#';
  fmt += '.' + std::to_string(precision) + spec.conv;
  const double magnitude = std::fabs(value);
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt.c_str(), magnitude);
  return pad(sign_prefix(std::signbit(value), spec) + buf, spec, true);
}

// The display form with every non-ASCII character escaped, as %a shows it.
std::string ascii_only(std::string_view repr) {
  std::string out;
  std::size_t pos = 0;
  while (pos < repr.size()) {
    const std::size_t start = pos;
    const char32_t cp = utf8::decode(repr, pos);
    if (cp < 0x80) {
      out.append(repr.substr(start, pos - start));
    } else {
      append_escaped(out, cp);
    }
  }
  return out;
}

std::string format_one(const Json& arg, const Spec& spec) {
  switch (spec.conv) {
    case 's':
    case 'r':
    case 'a': {
      std::string body = spec.conv == 's' ? py_str(arg) : py_repr(arg);
      if (spec.conv == 'a') body = ascii_only(body);
      if (spec.precision >= 0) {
        std::size_t pos = 0;
        for (int i = 0; i < spec.precision && pos < body.size(); ++i) utf8::decode(body, pos);
        body.resize(pos);
      }
      return pad(std::move(body), spec, false);
    }
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      return format_integer(arg, spec);
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      return format_float(arg, spec);
    case 'c': {
      if (arg.is_string()) {
        const auto& s = arg.get_ref<const std::string&>();
        if (utf8::length(s) != 1) throw TypeError("%c requires int or char");
        return pad(s, spec, false);
      }
      if (arg.is_number_integer()) return pad(utf8::encode(arg.get<char32_t>()), spec, false);
      throw TypeError("%c requires int or char");
    }
    default:
      return {};
  }
}

}  // namespace

bool py_truthy(const Json& value) noexcept {
  switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    case Json::value_t::binary: return !value.get_binary().empty();
    case Json::value_t::discarded: return false;
  }
  return true;
}

std::string py_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "NoneType";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "float";
    case Json::value_t::string: return "str";
    case Json::value_t::array: return "list";
    case Json::value_t::object: return "dict";
    case Json::value_t::binary: return "bytes";
    case Json::value_t::discarded: return "NoneType";
  }
  return "object";
}

bool py_is_printable(char32_t cp) {
  if (cp == ' ') return true;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

std::string py_repr(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  repr_text_into(out, text);
  return out;
}

std::string py_repr(const Json& value) {
  std::string out;
  repr_into(out, value);
  return out;
}

std::string py_str(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return py_repr(value);
}

std::string py_float_repr(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::string out = std::signbit(value) ? "-" : "";
  if (value == 0) return out + "0.0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string_view sci(buf, res.ptr - buf);
  const auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  const int decpt = exponent + 1;
  const int ndigits = static_cast<int>(digits.size());
  if (decpt > -4 && decpt <= 16) {
    if (decpt <= 0) {
      out += "0." + std::string(-decpt, '0') + digits;
    } else if (decpt >= ndigits) {
      out += digits + std::string(decpt - ndigits, '0') + ".0";
    } else {
      out += digits.substr(0, decpt) + "." + digits.substr(decpt);
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (ndigits > 1) out += "." + digits.substr(1);
  const int shown = decpt - 1;
  out += shown < 0 ? "e-" : "e+";
  const std::string exp_digits = std::to_string(shown < 0 ? -shown : shown);
  if (exp_digits.size() < 2) out += '0';
  out += exp_digits;
  return out;
}

std::string percent_format(std::string_view format, const std::vector<Json>& args) {
  std::string out;
  std::size_t next_arg = 0;
  const bool mapping = args.size() == 1 && args[0].is_object();
  bool used_mapping = false;
  std::size_t i = 0;
  while (i < format.size()) {
    const auto pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    i = pct + 1;
    if (i >= format.size()) throw ValueError("incomplete format");
    const Json* arg = nullptr;
    if (format[i] == '(') {
      const auto close = format.find(')', i);
      if (close == std::string_view::npos) throw ValueError("incomplete format key");
      if (!mapping) throw TypeError("format requires a mapping");
      const std::string key(format.substr(i + 1, close - i - 1));
      if (!args[0].contains(key)) throw KeyError(key);
      arg = &args[0][key];
      used_mapping = true;
      i = close + 1;
    }
    Spec spec;
    for (; i < format.size(); ++i) {
      const char c = format[i];
      if (c == '-') spec.left = true;
      else if (c == '+') spec.plus = true;
      else if (c == ' ') spec.space = true;
      else if (c == '0') spec.zero = true;
      else if (c == '#') spec.alt = true;
      else break;
    }
    auto read_number = [&](int& target) {
      if (i < format.size() && format[i] == '*') {
        if (next_arg >= args.size()) throw TypeError("not enough arguments for format string");
        target = args[next_arg++].get<int>();
        ++i;
        return;
      }
      int n = 0;
      bool any = false;
      while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) {
        n = n * 10 + (format[i++] - '0');
        any = true;
      }
      if (any) target = n;
    };
    read_number(spec.width);
    if (i < format.size() && format[i] == '.') {
      ++i;
      spec.precision = 0;
      read_number(spec.precision);
    }
    while (i < format.size() && (format[i] == 'l' || format[i] == 'h' || format[i] == 'L')) ++i;
    if (i >= format.size()) throw ValueError("incomplete format");
    spec.conv = format[i];
    const std::size_t conv_index = i;
    ++i;
    if (spec.conv == '%') {
      out += '%';
      continue;
    }
    static constexpr std::string_view kConversions = "srabdiuxXoeEfFgGc";
    if (kConversions.find(spec.conv) == std::string_view::npos) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "unsupported format character '%c' (0x%x) at index %zu",
                    spec.conv, static_cast<unsigned>(static_cast<unsigned char>(spec.conv)),
                    conv_index);
      throw ValueError(buf);
    }
    if (!arg) {
      if (mapping && next_arg == 0 && args.size() == 1 && used_mapping) {
        throw TypeError("format requires a mapping");
      }
      if (next_arg >= args.size()) throw TypeError("not enough arguments for format string");
      arg = &args[next_arg++];
    }
    out += format_one(*arg, spec);
  }
  if (!used_mapping && next_arg < args.size() && !(mapping && next_arg == 0)) {
    throw TypeError("not all arguments converted during string formatting");
  }
  return out;
}

}  // namespace base
