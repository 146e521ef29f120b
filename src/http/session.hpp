// HTTP/1.1 sessions over libcurl.
//
// A Session holds a base URL, default headers, a default Timeout, redirect
// and TLS settings, and a pool of kept-alive connections. It is safe to use
// one Session from several threads at once: every request takes its own
// connection from the pool (waiting up to the pool time-out when all are
// busy), and the settings never change after construction.
//
//   http::Session s({
//       .base_url = "https://api.example/v1",
//       .headers = {{"X-API-Key", key}, {"User-Agent", "rovid-uve/1.0"}},
//       .timeout = {.connect = 30, .read = 120, .write = 30, .pool = 120},
//       .follow_redirects = true,
//       .limits = {.max_connections = 100, .max_keepalive_connections = 10},
//       .verify = true,   // or "ca.pem", or a TlsContext, or false
//   });
//   http::Response r = s.request("GET", "/agents/", {.params = {{"limit", 10}}});
//   http::Response st = s.stream("POST", "/runs", {.json = body});
//
// URLs: a path ("/agents/") is appended to the base URL's path, which is
// treated as ending in "/"; a full URL is used as it is.
//
// Redirects (when followed): 301/302/303/307/308 with a Location; 303, and
// 301/302 of anything but HEAD, become GET without body; 307/308 resend the
// body (a multipart body is rewound). Credential headers (X-API-Key,
// Authorization, Proxy-Authorization, Cookie) are dropped when a redirect
// changes origin (scheme, host or port), and a redirect from https to http
// is refused with InsecureRedirect. More than max_redirects hops throw
// TooManyRedirects.
//
// Failures: see errors.hpp. A request is sent at most once: a kept-alive
// connection that the server closed while it sat idle is replaced before
// the request is written, but one that breaks after the request went out
// fails the request (RemoteProtocolError for a close without an answer,
// ReadError for a reset); it is never sent again behind the caller's back.
// A TLS handshake or certificate verification
// failure, including a peer that rejects the client certificate, is a
// ConnectError.
//
// Closing: close() ends the session; later requests and headers() throw
// base::RuntimeError whose text contains "closed". Responses still being
// streamed keep their connection until they are closed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "http/headers.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "http/timeout.hpp"
#include "http/tls.hpp"

namespace http {

struct Limits {
  int max_connections = 100;           // connections in use at once
  int max_keepalive_connections = 20;  // idle connections kept open
};

// true: verify against the system's CAs; a text: a CA bundle file used in
// their place; a TlsContext: that context (client certificate, extra CAs);
// false: no verification at all.
using Verify = std::variant<bool, std::string, std::shared_ptr<const TlsContext>>;

struct SessionOptions {
  std::string base_url;
  Headers headers;
  Timeout timeout = Timeout::all(5.0);
  bool follow_redirects = false;
  int max_redirects = 20;
  bool http2 = false;  // accepted for symmetry; requests always use HTTP/1.1
  Limits limits;
  Verify verify = true;
  // Headers that must not reach another origin through a redirect.
  std::vector<std::string> credential_headers = {"X-API-Key", "Authorization",
                                                 "Proxy-Authorization", "Cookie"};
};

class Session {
 public:
  explicit Session(SessionOptions options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends one request and reads the whole response body.
  Response request(std::string_view method, std::string_view url,
                   const RequestOptions& options = {});
  // Sends one request and returns once the headers are in; the body is
  // read as the caller asks for it (see Response).
  Response stream(std::string_view method, std::string_view url,
                  const RequestOptions& options = {});

  Response get(std::string_view url, const RequestOptions& options = {}) {
    return request("GET", url, options);
  }
  Response post(std::string_view url, const RequestOptions& options = {}) {
    return request("POST", url, options);
  }
  Response put(std::string_view url, const RequestOptions& options = {}) {
    return request("PUT", url, options);
  }
  Response patch(std::string_view url, const RequestOptions& options = {}) {
    return request("PATCH", url, options);
  }
  Response del(std::string_view url, const RequestOptions& options = {}) {
    return request("DELETE", url, options);
  }

  // The default headers; base::RuntimeError once the session is closed.
  const Headers& headers() const;
  const SessionOptions& options() const noexcept;
  const std::string& base_url() const noexcept;
  const Timeout& timeout() const noexcept;
  const Verify& verify() const noexcept;

  // Closing twice is harmless.
  void close() noexcept;
  bool is_closed() const noexcept;

  // Connections open and idle in the pool (for tests and diagnostics).
  int idle_connections() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace http
