// Writing YAML: block style, the mapping's own key order, literal blocks
// where asked for, and quoting of every text that would read back as another
// type.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/pyrepr.hpp"
#include "base/utf8.hpp"
#include "base/yaml.hpp"

namespace base {
namespace {

// Printable and not a line break, tab or byte-order mark: may stand in a
// single-quoted or plain scalar.
bool simple_char(char32_t c) {
  return yaml_printable(c) && c != 0x09 && c != 0x0A && c != 0x0D && c != 0x85 && c != 0x2028 &&
         c != 0x2029 && c != 0xFEFF;
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(utf8::decode(text, pos));
  return out;
}

bool all_simple(const std::vector<char32_t>& cps) {
  for (char32_t c : cps)
    if (!simple_char(c)) return false;
  return true;
}

bool plain_allowed(std::string_view text, const std::vector<char32_t>& cps) {
  if (text.empty() || !all_simple(cps)) return false;
  if (yaml_resolve_plain(text) != "str") return false;
  static constexpr std::string_view kLeading = "-?:,[]{}#&*!|>'\"%@`. ";
  if (kLeading.find(text.front()) != std::string_view::npos) return false;
  if (text.back() == ' ' || text.back() == ':') return false;
  if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos)
    return false;
  return true;
}

std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "''";
    else out += c;
  }
  return out + "'";
}

std::string double_quoted(const std::vector<char32_t>& cps, bool ascii_only) {
  std::string out = "\"";
  char buf[16];
  for (char32_t c : cps) {
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (simple_char(c) && (c < 0x80 || !ascii_only)) {
      utf8::append(out, c);
    } else if (c <= 0xFF) {
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
      out += buf;
    } else if (c <= 0xFFFF) {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\U%08X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + "\"";
}

bool all_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Text outside ASCII is written as escapes in a double-quoted scalar when
// `ascii_only` holds.
std::string scalar_text(std::string_view text, bool ascii_only) {
  const auto cps = code_points(text);
  if (ascii_only && !all_ascii(text)) return double_quoted(cps, true);
  if (plain_allowed(text, cps)) return std::string(text);
  if (all_simple(cps)) return single_quoted(text);
  return double_quoted(cps, false);
}

std::string float_text(double v) {
  if (std::isnan(v)) return ".nan";
  if (std::isinf(v)) return v > 0 ? ".inf" : "-.inf";
  std::string r = py_float_repr(v);
  if (r.find('.') == std::string::npos) {
    const auto e = r.find('e');
    if (e != std::string::npos) r.insert(e, ".0");
    else r += ".0";
  }
  return r;
}

std::string scalar_of(const Json& v, bool ascii_only) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer: return std::to_string(v.get<int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(v.get<uint64_t>());
    case Json::value_t::number_float: return float_text(v.get<double>());
    case Json::value_t::string: return scalar_text(v.get_ref<const std::string&>(), ascii_only);
    case Json::value_t::object: return "{}";
    case Json::value_t::array: return "[]";
    default: return "null";
  }
}

// A literal block for a text, or nothing when a literal block cannot hold
// it exactly.
std::optional<std::string> literal_block(std::string_view text, int content_indent, int indicator,
                                         bool single_line = false) {
  if (text.find('\n') == std::string_view::npos && (!single_line || text.empty())) return std::nullopt;
  for (char32_t c : code_points(text)) {
    if (c == '\n') continue;
    if (!simple_char(c) && c != '\t') return std::nullopt;
  }
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '\n') --end;
  const std::string_view body = text.substr(0, end);
  if (body.empty()) return std::nullopt;
  const std::size_t trailing = text.size() - end;
  std::string header = "|";
  if (body.front() == ' ' || body.front() == '\n' || body.front() == '\t') {
    header += std::to_string(indicator);
  }
  header += trailing == 0 ? "-" : trailing == 1 ? "" : "+";
  std::string out = header + "\n";
  const std::string prefix(static_cast<std::size_t>(content_indent), ' ');
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = body.find('\n', start);
    const std::string_view line = body.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty()) out += prefix;
    out += line;
    out += '\n';
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  for (std::size_t i = 1; i < trailing; ++i) out += '\n';
  return out;
}

std::string escape_pointer_token(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

// Longest key written in the implicit "key: value" form.
constexpr std::size_t kMaxImplicitKey = 1000;

class Writer {
 public:
  explicit Writer(const YamlDumpOptions& options) : options_(options) {}

  std::string out;

  void node(const Json& v, int indent, const std::string& path) {
    if (v.is_object() && !v.empty()) {
      mapping(v, indent, path);
    } else if (v.is_array() && !v.empty()) {
      sequence(v, indent, path);
    } else {
      out += scalar_of(v, options_.ascii_only);
      out += '\n';
    }
  }

 private:
  bool wants_literal(const std::string& text) const {
    if (!options_.literal_texts) return false;
    if (text.find_first_of("\n\r") != std::string::npos) return true;
    return options_.literal_min_length != 0 && utf8::length(text) >= options_.literal_min_length;
  }

  bool is_literal_path(const std::string& path) const {
    for (const auto& p : options_.literal_paths)
      if (p == path) return true;
    return false;
  }

  // Writes a container as an item of a sequence: "- " in place of the
  // indentation of its first line.
  void item_container(const Json& v, int indent, const std::string& path) {
    const std::size_t mark = out.size();
    node(v, indent + 2, path);
    out.replace(mark, static_cast<std::size_t>(indent + 2),
                std::string(static_cast<std::size_t>(indent), ' ') + "- ");
  }

  void value_after_key(const Json& v, int indent, const std::string& path) {
    if (v.is_object() && !v.empty()) {
      out += '\n';
      mapping(v, indent + options_.indent, path);
    } else if (v.is_array() && !v.empty()) {
      out += '\n';
      sequence(v, indent, path);
    } else {
      const bool forced = v.is_string() && wants_literal(v.get_ref<const std::string&>());
      if (v.is_string() && (forced || is_literal_path(path)) &&
          (!options_.ascii_only || all_ascii(v.get_ref<const std::string&>()))) {
        auto block = literal_block(v.get_ref<const std::string&>(), indent + options_.indent,
                                   options_.indent, forced);
        if (block) {
          out += ' ';
          out += *block;
          return;
        }
      }
      out += ' ';
      out += scalar_of(v, options_.ascii_only);
      out += '\n';
    }
  }

  void mapping(const Json& v, int indent, const std::string& path) {
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string key = scalar_text(it.key(), options_.ascii_only);
      const std::string child = path + "/" + escape_pointer_token(it.key());
      if (key.size() > kMaxImplicitKey) {
        explicit_entry(key, it.value(), indent, child);
        continue;
      }
      out += pad;
      out += key;
      out += ':';
      value_after_key(it.value(), indent, child);
    }
  }

  // Keys too long for the implicit form: "? key" and ": value".
  void explicit_entry(const std::string& key, const Json& value, int indent, const std::string& path) {
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    out += pad + "? " + key + "\n";
    if ((value.is_object() || value.is_array()) && !value.empty()) {
      const std::size_t mark = out.size();
      node(value, indent + 2, path);
      out.replace(mark, static_cast<std::size_t>(indent + 2), pad + ": ");
      return;
    }
    out += pad + ":";
    value_after_key(value, indent, path);
  }

  void sequence(const Json& v, int indent, const std::string& path) {
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    std::size_t index = 0;
    for (const auto& item : v) {
      const std::string item_path = path + "/" + std::to_string(index++);
      if ((item.is_object() || item.is_array()) && !item.empty()) {
        item_container(item, indent, item_path);
      } else {
        out += pad;
        out += "- ";
        if (item.is_string() && wants_literal(item.get_ref<const std::string&>()) &&
            (!options_.ascii_only || all_ascii(item.get_ref<const std::string&>()))) {
          if (auto block = literal_block(item.get_ref<const std::string&>(), indent + 2, 2, true)) {
            out += *block;
            continue;
          }
        }
        out += scalar_of(item, options_.ascii_only);
        out += '\n';
      }
    }
  }

  const YamlDumpOptions& options_;
};

}  // namespace

std::string yaml_dumps(const Json& value, const YamlDumpOptions& options) {
  Writer w(options);
  w.node(value, 0, "");
  return std::move(w.out);
}

}  // namespace base
