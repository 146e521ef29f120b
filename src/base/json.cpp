#include "base/json.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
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

Json loads(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    std::size_t byte = e.byte == 0 ? 0 : e.byte - 1;
    byte = std::min(byte, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < byte; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw ValueError("Invalid JSON: line " + std::to_string(line) + " column " +
                     std::to_string(column) + " (char " + std::to_string(byte) + ")");
  }
}

}  // namespace base
