// URL splitting and joining by the generic URL syntax (RFC 3986 shapes),
// with the derived values callers compare: lower-case scheme and host name,
// a port that is checked only when it is read.
//
//   auto u = http::urlsplit("https://User@Host-A:8443/api?q=1#f");
//   u.scheme;        // "https" (lower-cased)
//   u.netloc;        // "User@Host-A:8443"
//   u.hostname();    // "host-a"
//   u.port();        // 8443; throws base::ValueError for "h:abc" or "h:70000"
//   http::urlunsplit(u);  // the URL joined again from its parts
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace http {

struct SplitUrl {
  std::string scheme;  // lower-cased; empty when the URL has none
  std::string netloc;  // network location as written; empty when none
  std::string path;
  std::string query;
  std::string fragment;

  // The host without user information, port and IPv6 brackets, lower-cased;
  // nothing when empty.
  std::optional<std::string> hostname() const;
  // The decimal port after the host; nothing when absent or empty. A port
  // that is not a number from 0 to 65535 throws base::ValueError.
  std::optional<int> port() const;
};

// Throws base::ValueError("Invalid IPv6 URL") for an unbalanced bracket.
SplitUrl urlsplit(std::string_view url);
std::string urlunsplit(const SplitUrl& parts);

// Scheme, host and effective port (80 for http, 443 for https when none is
// written): two URLs of one origin may share credentials.
struct Origin {
  std::string scheme;
  std::string host;
  std::optional<int> port;
  friend bool operator==(const Origin&, const Origin&) = default;
};
Origin origin_of(std::string_view url);

// Resolves `url` against the session's base URL: a URL with a scheme is
// used as it is; anything else is a path appended to the base URL's path,
// which is treated as ending in "/" ("/models/" on "https://h/api" and on
// "https://h/api/" both give "https://h/api/models/").
std::string merge_url(std::string_view base_url, std::string_view url);

// Resolves a redirect target (absolute, scheme-relative, absolute path or
// relative path) against the URL that was redirected.
std::string resolve_reference(std::string_view current, std::string_view location);

// Percent-encodes a query component: unreserved characters stay, a blank
// becomes "+", everything else %XX.
std::string quote_plus(std::string_view text);
std::string quote_form_value(std::string_view text);

// One path segment for an id put into a URL path: every byte but the
// unreserved ones (letters, digits, "-", "_", ".", "~") becomes %XX, and a
// segment that would read as "." or ".." has its dots encoded too, so no id
// can change which resource a path addresses ("a/b?c" -> "a%2Fb%3Fc").
std::string quote_path_segment(std::string_view text);

// The text of a query or form value the way the HTTP layer writes it:
// texts as they are, true/false in lower case, null as empty text, whole
// numbers in decimal and other numbers in their shortest round-trip form.
std::string primitive_text(const base::Json& value);

// "a=1&b=x+y" from a JSON object (an array value repeats its name) or from
// a list of [name, value] pairs; null gives "".
std::string encode_query(const base::Json& params);

// Percent-encodes what may not stand in a URL's path, query or fragment
// (blanks, control and non-ASCII bytes, and "\"<>\\^`{|}"); everything
// else, "%" included, stays as written.
std::string encode_unsafe(std::string_view url);

// Appends encoded parameters to a URL's query.
std::string with_query(std::string_view url, const base::Json& params);

}  // namespace http
