// Requests over real loopback sockets: URLs, headers, bodies, responses.
#include <gtest/gtest.h>

#include "http/errors.hpp"
#include "http/session.hpp"
#include "support/loopback_server.hpp"
#include "support/raw_server.hpp"
#include "support/test_pki.hpp"

namespace {

using zid_test::LoopbackServer;
using zid_test::Reply;

TEST(Session, MergesBaseUrlPathWithOrWithoutTrailingSlash) {
  LoopbackServer server;
  server.on("GET", "/api/language-models/", Reply::json({{"ok", true}}));
  for (const char* suffix : {"/api", "/api/"}) {
    http::Session s({.base_url = server.url(suffix)});
    auto r = s.get("/language-models/", {.params = {{"offset", 0}, {"limit", 50}}});
    EXPECT_EQ(r.status_code(), 200);
    EXPECT_EQ(r.json(), base::Json({{"ok", true}}));
    EXPECT_EQ(server.last_request().target, "/api/language-models/?offset=0&limit=50");
  }
}

TEST(Session, PercentEncodesUnsafePathCharacters) {
  LoopbackServer server;
  server.on("GET", "/agents/my agent/\u00e9", Reply::json("found"));
  http::Session s({.base_url = server.url()});
  EXPECT_EQ(s.get("/agents/my agent/\u00e9", {.params = {{"q", "a b"}}}).json(), "found");
  EXPECT_EQ(server.last_request().target, "/agents/my%20agent/%C3%A9?q=a+b");
  EXPECT_EQ(server.last_request().param("q"), "a b");
}

TEST(Session, SendsDefaultHeadersAndRequestHeadersOverThem) {
  LoopbackServer server;
  server.on("GET", "/h", Reply::json(nullptr));
  http::Session s({.base_url = server.url(),
                   .headers = {{"X-API-Key", "k1"}, {"User-Agent", "rovid-uve/0.1.0"}}});
  auto r = s.get("/h", {.headers = {{"x-api-key", "k2"}, {"X-Extra", "yes"}}});
  const auto got = server.last_request();
  EXPECT_EQ(got.header("X-API-Key"), "k2");
  EXPECT_EQ(got.header("User-Agent"), "rovid-uve/0.1.0");
  EXPECT_EQ(got.header("X-Extra"), "yes");
  EXPECT_FALSE(got.has_header("Content-Type"));
  // The response knows the request that produced it.
  ASSERT_TRUE(r.request());
  EXPECT_EQ(r.request()->method, "GET");
  EXPECT_EQ(r.request()->headers.get("X-API-KEY"), "k2");
  EXPECT_EQ(r.url(), server.url("/h"));
}

TEST(Session, SendsJsonFormAndRawBodies) {
  LoopbackServer server;
  server.on("POST", "/b", Reply::status_only(204));
  http::Session s({.base_url = server.url()});
  struct Case {
    http::RequestOptions options;
    std::string body;
    std::string content_type;
  } cases[] = {
      {{.json = base::Json{{"name", "é"}, {"n", 1.5}, {"ok", true}}},
       R"({"name": "\u00e9", "n": 1.5, "ok": true})", "application/json"},
      {{.data = {{"input", "a b&c"}, {"stream", true}}}, "input=a+b%26c&stream=true",
       "application/x-www-form-urlencoded"},
      {{.content = std::string("raw\0bytes", 9)}, std::string("raw\0bytes", 9), ""},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    auto r = s.post("/b", c.options);
    EXPECT_EQ(r.status_code(), 204);
    const auto got = server.last_request();
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.header("Content-Type"), c.content_type);
    EXPECT_EQ(got.header("Content-Length"), std::to_string(c.body.size()));
    EXPECT_FALSE(got.has_header("Expect"));
  }
}

TEST(Session, MethodsAreSentAsGivenInUpperCase) {
  LoopbackServer server;
  for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"}) server.on(m, "/m", Reply::json(m));
  http::Session s({.base_url = server.url()});
  for (const char* m : {"get", "post", "put", "patch", "delete"}) {
    auto r = s.request(m, "/m");
    EXPECT_EQ(server.last_request().method, r.json().get<std::string>());
    EXPECT_EQ(r.request()->method, server.last_request().method);
  }
}

TEST(Session, ReturnsErrorStatusesAsResponses) {
  LoopbackServer server;
  server.on("GET", "/e", Reply::json({{"detail", "nope"}}, 422).with_header("X-Request-Id", "r-1"));
  http::Session s({.base_url = server.url()});
  auto r = s.get("/e");
  EXPECT_EQ(r.status_code(), 422);
  EXPECT_EQ(r.headers().get("x-request-id"), "r-1");
  EXPECT_EQ(r.json()["detail"], "nope");
  // Unknown routes answer 404.
  EXPECT_EQ(s.get("/missing").status_code(), 404);
}

TEST(Session, DecodesTextByDeclaredCharsetElseUtf8WithReplacement) {
  LoopbackServer server;
  server.on("GET", "/latin", Reply::text("caf\xe9", 200, "text/plain; charset=ISO-8859-1"));
  server.on("GET", "/bad", Reply::text("ok\xff!", 200, "text/plain"));
  server.on("GET", "/json", Reply::text(R"({"b": 1, "a": [2, {"z": 0, "y": 1}]})", 200,
                                        "application/json"));
  server.on("GET", "/notjson", Reply::text("<html>", 200, "text/html"));
  http::Session s({.base_url = server.url()});
  EXPECT_EQ(s.get("/latin").text(), "caf\u00e9");
  EXPECT_EQ(s.get("/bad").text(), "ok\uFFFD!");
  EXPECT_EQ(base::dumps(s.get("/json").json()), R"({"b": 1, "a": [2, {"z": 0, "y": 1}]})");
  EXPECT_THROW(s.get("/notjson").json(), base::ValueError);
}

TEST(Session, ClosedSessionRefusesRequestsAndHeaders) {
  LoopbackServer server;
  http::Session s({.base_url = server.url(), .headers = {{"A", "b"}}});
  EXPECT_EQ(s.headers().get("a"), "b");
  s.close();
  s.close();  // harmless
  EXPECT_TRUE(s.is_closed());
  for (auto probe : {0, 1}) {
    try {
      if (probe == 0) {
        (void)s.headers();
      } else {
        (void)s.get("/x");
      }
      FAIL() << "expected a failure";
    } catch (const base::RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find("closed"), std::string::npos);
    }
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(Session, UnsupportedSchemesFailBeforeSending) {
  http::Session s;
  EXPECT_THROW(s.get("ftp://127.0.0.1/x"), http::UnsupportedProtocol);
  EXPECT_THROW(s.get("/relative-without-base"), http::UnsupportedProtocol);
}

// 204 and 304 answers end with their headers; the server drops a scripted
// body there, and the next request on the same connection reads its own
// answer.
TEST(Session, AnswersWithoutBodyKeepTheConnectionUsable) {
  LoopbackServer server;
  server.on("GET", "/none", Reply::json({{"a", 1}}, 204));
  server.on("GET", "/same", Reply::json({{"a", 1}}, 304));
  server.on("GET", "/k", Reply::json({{"n", 1}}));
  http::Session s({.base_url = server.url()});
  for (int i = 0; i < 20; ++i) {
    for (const auto& [path, status] : {std::pair{"/none", 204}, std::pair{"/same", 304}}) {
      auto empty = s.get(path);
      EXPECT_EQ(empty.status_code(), status);
      EXPECT_EQ(empty.content(), "");
      EXPECT_EQ(empty.headers().get("content-type"), "application/json");
      EXPECT_EQ(s.get("/k").json(), base::Json({{"n", 1}}));
    }
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 80u);
  for (const auto& r : seen) EXPECT_EQ(r.remote_port, seen[0].remote_port);
}

// A server that breaks the protocol and sends a body after a 204, late and
// in its own packet: the client drops that connection rather than read the
// stray bytes as the next answer.
TEST(Session, StrayBodyAfterNoContentIsNotReadAsTheNextAnswer) {
  using Piece = zid_test::RawServer::Piece;
  zid_test::RawServer server([](const std::string& target) -> std::vector<Piece> {
    if (target == "/none") {
      return {{"HTTP/1.1 204 No Content\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n"},
              {"{\"a\":1}", 0.02}};
    }
    return {{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1\r\n\r\n1"}};
  });
  http::Session s;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.get(server.url("/none")).status_code(), 204);
    EXPECT_EQ(s.get(server.url("/k")).json(), 1);
  }
  // Each 204 ends its connection; each 200 leaves its own for the next 204.
  EXPECT_EQ(server.connections(), 4);
}

// A connection that the server drops after it has read a request, without
// answering: the request may have been acted on, so it is never sent again,
// and the caller gets the broken connection as a failure that is neither a
// connect failure nor a time-out (neither is retried). A kept-alive
// connection fails just as a fresh one does.
TEST(Session, RequestOnAConnectionDroppedBeforeTheAnswerIsNotSentAgain) {
  using Piece = zid_test::RawServer::Piece;
  struct Case {
    int dropped;  // which request on the connection: 1 fresh, 2 kept-alive
    Piece::Hangup hangup;
    const char* method;
    http::ErrorKind kind;
    bool tls = false;
  };
  const auto& pki = zid_test::TestPki::get();
  for (const Case& c : {Case{2, Piece::Hangup::Close, "POST", http::ErrorKind::RemoteProtocol},
                        Case{2, Piece::Hangup::Close, "GET", http::ErrorKind::RemoteProtocol},
                        Case{2, Piece::Hangup::Reset, "POST", http::ErrorKind::Read},
                        Case{2, Piece::Hangup::Reset, "DELETE", http::ErrorKind::Read},
                        Case{1, Piece::Hangup::Close, "POST", http::ErrorKind::RemoteProtocol},
                        Case{1, Piece::Hangup::Reset, "POST", http::ErrorKind::Read},
                        Case{2, Piece::Hangup::Close, "POST", http::ErrorKind::RemoteProtocol, true},
                        Case{2, Piece::Hangup::Reset, "POST", http::ErrorKind::Read, true},
                        // A fresh TLS connection that breaks once the request
                        // went out is no refused handshake, body or not.
                        Case{1, Piece::Hangup::Reset, "DELETE", http::ErrorKind::Read, true},
                        Case{1, Piece::Hangup::Reset, "POST", http::ErrorKind::Read, true},
                        Case{1, Piece::Hangup::Close, "GET", http::ErrorKind::RemoteProtocol, true}}) {
    SCOPED_TRACE(std::string(c.method) + (c.hangup == Piece::Hangup::Close ? " close" : " reset") +
                 " on request " + std::to_string(c.dropped) + (c.tls ? " over https" : ""));
    zid_test::RawServer server(
        [&](const zid_test::RawServer::Request& r) -> std::vector<Piece> {
          if (r.connection == 1 && r.index == c.dropped) return {{"", 0.0, c.hangup}};
          return {{"HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n"
                   "Content-Length: 9\r\n\r\n{\"id\": 1}"}};
        },
        c.tls ? std::optional(zid_test::RawServer::Tls{pki.server_cert, pki.server_key}) : std::nullopt);
    http::Session s({.verify = pki.ca_cert});
    http::RequestOptions create;
    if (std::string_view(c.method) == "POST") create.json = base::Json{{"name", "agent"}};
    if (c.dropped == 2) {
      EXPECT_EQ(s.request(c.method, server.url("/agents/"), create).status_code(), 201);
    }
    std::string message;
    try {
      s.request(c.method, server.url("/agents/"), create);
      ADD_FAILURE() << "the dropped connection went unnoticed";
    } catch (const http::TransportError& e) {
      message = e.what();
      EXPECT_EQ(e.kind(), c.kind) << base::describe(e);
      EXPECT_FALSE(e.is_connect_failure());
      EXPECT_FALSE(e.is_timeout());
      ASSERT_TRUE(e.request());
      EXPECT_EQ(e.request()->method, c.method);
    }
    EXPECT_EQ(message, c.hangup == Piece::Hangup::Close ? "Empty reply from server"
                                                        : "Recv failure: Connection reset by peer");
    EXPECT_EQ(server.requests(), c.dropped);
    EXPECT_EQ(server.connections(), 1);
    // The session goes on with a new connection, and keeps that one.
    EXPECT_EQ(s.request(c.method, server.url("/agents/"), create).status_code(), 201);
    EXPECT_EQ(s.request(c.method, server.url("/agents/"), create).status_code(), 201);
    EXPECT_EQ(server.requests(), c.dropped + 2);
    EXPECT_EQ(server.connections(), 2);
  }
}

// A pooled connection that the server closed while it sat idle (after a
// TLS close alert, over HTTPS) is found closed before the next request is
// written: that request goes out once, on a new connection.
TEST(Session, ConnectionClosedWhileIdleIsReplacedBeforeTheRequestIsSent) {
  using Piece = zid_test::RawServer::Piece;
  const auto& pki = zid_test::TestPki::get();
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    zid_test::RawServer server(
        [](const zid_test::RawServer::Request& r) -> std::vector<Piece> {
          return {{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(r.body.size()) + "\r\n\r\n" + r.body,
                   0.0, Piece::Hangup::Close}};
        },
        tls ? std::optional(zid_test::RawServer::Tls{pki.server_cert, pki.server_key}) : std::nullopt);
    http::Session s({.verify = pki.ca_cert});
    for (int i = 1; i <= 3; ++i) {
      const base::Json body{{"n", i}};
      EXPECT_EQ(s.post(server.url("/agents/"), {.json = body}).json(), body);
      EXPECT_EQ(s.idle_connections(), 1);
      ASSERT_TRUE(server.wait_for_hangups(i));  // closed before the next request
    }
    EXPECT_EQ(server.requests(), 3);
    EXPECT_EQ(server.connections(), 3);
  }
}

TEST(Session, KeepsConnectionsAliveBetweenRequests) {
  auto plain = std::make_unique<LoopbackServer>();
  auto secure = LoopbackServer::https();
  for (LoopbackServer* server : {plain.get(), secure.get()}) {
    SCOPED_TRACE(server == plain.get() ? "http" : "https");
    server->on("GET", "/k", Reply::json(1));
    http::Session s({.base_url = server->url(), .verify = zid_test::TestPki::get().ca_cert});
    for (int i = 0; i < 5; ++i) s.get("/k");
    const auto seen = server->requests();
    ASSERT_EQ(seen.size(), 5u);
    for (const auto& r : seen) EXPECT_EQ(r.remote_port, seen[0].remote_port);
    EXPECT_EQ(s.idle_connections(), 1);
  }
}

}  // namespace
