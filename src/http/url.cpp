#include "http/url.hpp"

#include <cctype>

#include "base/ascii.hpp"
#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "http/headers.hpp"

namespace http {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) {
  return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The host-and-port part of a network location (user information removed).
std::string_view host_info(std::string_view netloc) {
  const auto at = netloc.rfind('@');
  return at == std::string_view::npos ? netloc : netloc.substr(at + 1);
}

}  // namespace

SplitUrl urlsplit(std::string_view input) {
  // Leading control characters and blanks go, so do tabs and line breaks.
  std::size_t start = 0;
  while (start < input.size() && static_cast<unsigned char>(input[start]) <= 0x20) ++start;
  std::string url;
  for (char c : input.substr(start)) {
    if (c != '\t' && c != '\r' && c != '\n') url += c;
  }
  SplitUrl out;
  const auto colon = url.find(':');
  if (colon != std::string::npos && colon > 0 && is_alpha(url[0])) {
    bool ok = true;
    for (std::size_t i = 0; i < colon; ++i) ok = ok && is_scheme_char(url[i]);
    if (ok) {
      out.scheme = base::ascii::lower(url.substr(0, colon));
      url = url.substr(colon + 1);
    }
  }
  if (url.rfind("//", 0) == 0) {
    auto end = url.find_first_of("/?#", 2);
    if (end == std::string::npos) end = url.size();
    out.netloc = url.substr(2, end - 2);
    url = url.substr(end);
    const bool open = out.netloc.find('[') != std::string::npos;
    const bool close = out.netloc.find(']') != std::string::npos;
    if (open != close) throw base::ValueError("Invalid IPv6 URL");
  }
  if (auto hash = url.find('#'); hash != std::string::npos) {
    out.fragment = url.substr(hash + 1);
    url.resize(hash);
  }
  if (auto q = url.find('?'); q != std::string::npos) {
    out.query = url.substr(q + 1);
    url.resize(q);
  }
  out.path = std::move(url);
  return out;
}

std::optional<std::string> SplitUrl::hostname() const {
  std::string_view info = host_info(netloc);
  std::string_view host;
  if (auto open = info.find('['); open != std::string_view::npos) {
    auto close = info.find(']', open);
    host = info.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                                 : close - open - 1);
  } else {
    host = info.substr(0, info.find(':'));
  }
  if (host.empty()) return std::nullopt;
  return base::ascii::lower(host);
}

std::optional<int> SplitUrl::port() const {
  std::string_view info = host_info(netloc);
  std::string_view port;
  if (auto open = info.find('['); open != std::string_view::npos) {
    auto close = info.find(']', open);
    std::string_view rest = close == std::string_view::npos ? "" : info.substr(close + 1);
    auto c = rest.find(':');
    port = c == std::string_view::npos ? "" : rest.substr(c + 1);
  } else {
    auto c = info.find(':');
    port = c == std::string_view::npos ? "" : info.substr(c + 1);
  }
  if (port.empty()) return std::nullopt;
  for (char c : port) {
    if (c < '0' || c > '9') {
      throw base::ValueError("Port could not be cast to integer value as " +
                             base::py_repr(port));
    }
  }
  const std::string_view digits = port.substr(std::min(port.find_first_not_of('0'), port.size()));
  if (digits.size() > 5 || (!digits.empty() && std::stol(std::string(digits)) > 65535)) {
    throw base::ValueError("Port out of range 0-65535");
  }
  return digits.empty() ? 0 : std::stoi(std::string(digits));
}

std::string urlunsplit(const SplitUrl& p) {
  std::string url = p.path;
  const bool uses_netloc = p.scheme == "http" || p.scheme == "https" || p.scheme == "ftp" ||
                           p.scheme == "ws" || p.scheme == "wss" || p.scheme == "file";
  if (!p.netloc.empty() || (!p.scheme.empty() && uses_netloc && url.rfind("//", 0) != 0)) {
    if (!url.empty() && url[0] != '/') url = "/" + url;
    url = "//" + p.netloc + url;
  }
  if (!p.scheme.empty()) url = p.scheme + ":" + url;
  if (!p.query.empty()) url += "?" + p.query;
  if (!p.fragment.empty()) url += "#" + p.fragment;
  return url;
}

Origin origin_of(std::string_view url) {
  const auto split = urlsplit(url);
  Origin o{split.scheme, split.hostname().value_or(""), std::nullopt};
  try {
    o.port = split.port();
  } catch (const base::ValueError&) {
    o.port = -1;
  }
  if (!o.port) {
    if (o.scheme == "https") o.port = 443;
    if (o.scheme == "http") o.port = 80;
  }
  return o;
}

std::string merge_url(std::string_view base_url, std::string_view url) {
  const auto target = urlsplit(url);
  if (!target.scheme.empty() || base_url.empty()) return std::string(url);
  auto base = urlsplit(base_url);
  std::string path = base.path;
  if (path.empty() || path.back() != '/') path += '/';
  std::string_view rest = url;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // The base URL's own query and fragment do not carry over.
  base.query.clear();
  base.fragment.clear();
  base.path.clear();
  return urlunsplit(base) + path + std::string(rest);
}

std::string resolve_reference(std::string_view current, std::string_view location) {
  const auto loc = urlsplit(location);
  if (!loc.scheme.empty()) return std::string(location);
  auto cur = urlsplit(current);
  if (location.rfind("//", 0) == 0) return cur.scheme + ":" + std::string(location);
  SplitUrl out = cur;
  out.query = loc.query;
  out.fragment = loc.fragment;
  if (!loc.path.empty() && loc.path[0] == '/') {
    out.path = loc.path;
  } else if (!loc.path.empty()) {
    auto slash = cur.path.rfind('/');
    out.path = (slash == std::string::npos ? "/" : cur.path.substr(0, slash + 1)) + loc.path;
  } else if (loc.query.empty()) {
    out.query = cur.query;
  }
  return urlunsplit(out);
}

std::string quote_plus(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string quote_form_value(std::string_view text) { return quote_plus(text); }

std::string quote_path_segment(std::string_view text) {
  if (text == "." || text == "..") return text.size() == 1 ? "%2E" : "%2E%2E";
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const unsigned char c : text) {
    if (base::ascii::is_alnum(static_cast<char>(c)) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string primitive_text(const base::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_null()) return "";
  if (value.is_number_integer() || value.is_number_unsigned()) return value.dump();
  if (value.is_number_float()) return base::py_float_repr(value.get<double>());
  return base::dumps(value);
}

std::string encode_query(const base::Json& params) {
  std::string out;
  auto add = [&](const std::string& name, const base::Json& value) {
    if (!out.empty()) out += '&';
    out += quote_plus(name) + "=" + quote_plus(primitive_text(value));
  };
  if (params.is_object()) {
    for (const auto& [name, value] : params.items()) {
      if (value.is_array()) {
        for (const auto& v : value) add(name, v);
      } else {
        add(name, value);
      }
    }
  } else if (params.is_array()) {
    for (const auto& pair : params) {
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string()) {
        add(pair[0].get<std::string>(), pair[1]);
      }
    }
  }
  return out;
}

std::string encode_unsafe(std::string_view url) {
  static const char* hex = "0123456789ABCDEF";
  auto encode = [](const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
      const bool unsafe = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' ||
                          c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
      if (unsafe) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  };
  auto split = urlsplit(url);
  split.path = encode(split.path);
  split.query = encode(split.query);
  split.fragment = encode(split.fragment);
  return urlunsplit(split);
}

std::string with_query(std::string_view url, const base::Json& params) {
  const std::string encoded = encode_query(params);
  if (encoded.empty()) return std::string(url);
  auto split = urlsplit(url);
  split.query = split.query.empty() ? encoded : split.query + "&" + encoded;
  return urlunsplit(split);
}

}  // namespace http
