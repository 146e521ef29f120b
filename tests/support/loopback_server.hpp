// A scriptable HTTP(S) server on 127.0.0.1 for tests of REST clients.
//
// It binds an ephemeral port on the loopback address only, answers each
// route with scripted replies, records every request it receives, and stops
// by itself when it goes out of scope (waits and streams are cut short).
//
//   zid_test::LoopbackServer server;                       // plain HTTP
//   server.on("GET", "/agents/", Reply::json({{"success", true}}));
//   server.on("POST", "/agents/", {Reply::status(503), Reply::json(x, 201)});
//   server.on("GET", "/slow", Reply::json(x).after(2.0));  // delay headers
//   server.on("GET", "/stall", Reply::stall());            // never answers
//   server.on("GET", "/runs/*", [](const RecordedRequest& r) { ... });
//   server.on("POST", "/stream", Reply::sse({"data: a\n\n", "data: b\n\n"}, 0.2));
//   server.on("GET", "/go", Reply::redirect(other.url("/x")));
//   auto gate = std::make_shared<Gate>();                 // deterministic
//   server.on("GET", "/s", Reply::streamed({{"a\n"}, {"b\n", 0, gate}}));
//   ... read "a" ...; gate->open(); ... read "b" ...
//
//   http::Session s({.base_url = server.url()});
//   ...
//   server.requests();        // every request, in arrival order
//   server.last_request().header("X-API-Key");
//   server.last_request().json();
//
// Routes: exact paths, or a prefix ending in "*"; a later on() for a path
// wins over an earlier one. A list of replies is answered in order, the
// last one repeating. Unknown routes answer 404 with
// {"detail": "Not Found"}. Answers with status 1xx, 204 or 304 end with
// their headers, as HTTP requires: a scripted body is not sent.
//
// HTTPS: LoopbackServer(LoopbackServer::Tls{...}) serves the certificate of
// TestPki (or any other files); `client_ca` set demands a client
// certificate signed by that CA.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace zid_test {

struct RecordedRequest {
  std::string method;
  std::string path;    // decoded path, without the query
  std::string target;  // the request target as sent (path and query)
  std::string query;   // raw query text after "?" (may be empty)
  std::vector<std::pair<std::string, std::string>> params;  // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int remote_port = 0;  // tells connections apart (keep-alive checks)
  bool tls = false;
  std::optional<std::string> client_cert_subject;  // mutual TLS peer, if any

  bool has_header(std::string_view name) const;
  // The first value of a header (case-insensitive), "" when absent.
  std::string header(std::string_view name) const;
  std::optional<std::string> param(std::string_view name) const;
  base::Json json() const;  // the body decoded

  // The parts of a multipart/form-data body.
  struct Part {
    std::string name;
    std::optional<std::string> filename;
    std::string content_type;  // "" when the part has none
    std::string body;
  };
  std::vector<Part> multipart() const;
};

// A one-way latch that a test opens to let a streamed reply go on, so that
// streaming tests need no timing guesses.
class Gate {
 public:
  void open();
  bool is_open() const;
  // Waits until opened; false after `timeout` seconds.
  bool wait(double timeout) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool open_ = false;
};

struct Reply {
  struct Chunk {
    std::string data;
    double pause_before = 0.0;  // seconds to wait before writing it
    // When set, the chunk is written only once the gate is open (waiting at
    // most 30 seconds, or until the server stops).
    std::shared_ptr<Gate> gate;
  };

  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string content_type = "application/json";
  double delay = 0.0;               // seconds before the answer starts
  double delay_reading_body = 0.0;  // seconds before the request body is read
  bool chunked = false;             // send `chunks` with chunked encoding
  std::vector<Chunk> chunks;

  static Reply json(const base::Json& value, int status = 200);
  static Reply text(std::string body, int status = 200,
                    std::string content_type = "text/plain; charset=utf-8");
  static Reply status_only(int status);  // an empty body
  static Reply redirect(std::string location, int status = 302);
  // Answers nothing until the server stops (bounded to one minute).
  static Reply stall();
  // A text/event-stream written piece by piece, `pause` seconds apart.
  static Reply sse(std::vector<std::string> pieces, double pause = 0.0);
  // Any chunked body written piece by piece.
  static Reply streamed(std::vector<Chunk> chunks, std::string content_type = "text/plain");

  Reply& with_header(std::string name, std::string value);
  Reply& after(double seconds);
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class LoopbackServer {
 public:
  struct Tls {
    std::string cert;
    std::string key;
    std::optional<std::string> client_ca;  // demand client certificates
    bool tls12_max = false;                // refuse TLS 1.3 (handshake tests)
  };

  LoopbackServer();
  explicit LoopbackServer(Tls tls);
  // The server with TestPki's server certificate; demands a client
  // certificate from TestPki's CA when `require_client_cert`.
  static std::unique_ptr<LoopbackServer> https(bool require_client_cert = false);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const noexcept { return port_; }
  // "http://127.0.0.1:<port>" (or https) followed by `path`.
  std::string url(std::string_view path = "") const;

  void on(std::string method, std::string path, Reply reply);
  void on(std::string method, std::string path, std::vector<Reply> replies);
  void on(std::string method, std::string path, Handler handler);

  std::vector<RecordedRequest> requests() const;
  RecordedRequest last_request() const;  // throws when there is none
  std::size_t request_count() const;
  void clear_requests();
  // Waits (at most `timeout` seconds) until `n` requests have arrived.
  bool wait_for_requests(std::size_t n, double timeout = 5.0) const;

  // Sleeps up to `seconds`, returning early when the server stops.
  bool sleep(double seconds) const;
  void stop();

 private:
  struct Route;
  struct Impl;
  void start(Tls* tls);
  void add_route(std::string method, std::string path, Route route);
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  bool tls_ = false;
};

// The platform's success envelope around `data`.
inline base::Json envelope(const base::Json& data) { return {{"success", true}, {"data", data}}; }

}  // namespace zid_test
