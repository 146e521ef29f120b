// Redirects: method rewriting, credential headers across origins, refused
// downgrades and loops.
#include <gtest/gtest.h>

#include <sstream>

#include "http/errors.hpp"
#include "http/session.hpp"
#include "support/loopback_server.hpp"
#include "support/test_pki.hpp"

namespace {

using zid_test::LoopbackServer;
using zid_test::Reply;

http::SessionOptions with_key(const std::string& base) {
  return {.base_url = base,
          .headers = {{"X-API-Key", "secret-key"}, {"Authorization", "Bearer t"},
                      {"User-Agent", "rovid-uve/0.1.0"}},
          .follow_redirects = true};
}

TEST(Redirect, SameOriginKeepsTheKey) {
  LoopbackServer server;
  server.on("GET", "/old", Reply::redirect("/new"));
  server.on("GET", "/new", Reply::json("here"));
  http::Session s(with_key(server.url()));
  auto r = s.get("/old");
  EXPECT_EQ(r.json(), "here");
  EXPECT_EQ(r.url(), server.url("/new"));
  EXPECT_EQ(server.last_request().header("X-API-Key"), "secret-key");
  // Not followed when switched off for the request.
  EXPECT_EQ(s.get("/old", {.follow_redirects = false}).status_code(), 302);
}

TEST(Redirect, AnotherOriginArrivesWithoutTheKey) {
  LoopbackServer other;
  other.on("GET", "/landing", Reply::json("other"));
  LoopbackServer server;
  server.on("GET", "/jump", Reply::redirect(other.url("/landing"), 307));
  http::Session s(with_key(server.url()));
  auto r = s.get("/jump");
  EXPECT_EQ(r.json(), "other");
  const auto got = other.last_request();
  EXPECT_FALSE(got.has_header("X-API-Key"));
  EXPECT_FALSE(got.has_header("Authorization"));
  EXPECT_EQ(got.header("User-Agent"), "rovid-uve/0.1.0");
  EXPECT_FALSE(r.request()->headers.contains("X-API-Key"));
  // The first hop did carry it.
  EXPECT_EQ(server.last_request().header("X-API-Key"), "secret-key");
}

TEST(Redirect, SeeOtherTurnsPostIntoGetWithoutBody) {
  LoopbackServer server;
  server.on("POST", "/create", Reply::redirect("/created/1", 303));
  server.on("GET", "/created/1", Reply::json({{"id", 1}}));
  http::Session s(with_key(server.url()));
  auto r = s.post("/create", {.json = base::Json{{"name", "a"}}});
  EXPECT_EQ(r.json()["id"], 1);
  const auto got = server.last_request();
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.body, "");
  EXPECT_FALSE(got.has_header("Content-Type"));
}

TEST(Redirect, TemporaryRedirectResendsMethodAndWholeMultipartBody) {
  LoopbackServer server;
  server.on("POST", "/up", Reply::redirect("/up2", 307));
  server.on("POST", "/up2", Reply::json("stored"));
  http::Session s(with_key(server.url()));
  auto file = std::make_shared<std::istringstream>("file body");
  auto r = s.post("/up", {.data = {{"input", "hi"}},
                          .files = {{.filename = "a.txt", .content = file,
                                     .content_type = "text/plain"}}});
  EXPECT_EQ(r.json(), "stored");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].body, seen[0].body);
  const auto parts = seen[1].multipart();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].body, "file body");
}

// 307 and 308 resend the same method with the same body and content type;
// 301 and 302 turn a POST into a GET without body, as 303 does.
TEST(Redirect, StatusDecidesWhetherMethodAndBodyAreKept) {
  struct Case {
    int status;
    const char* method;
    http::RequestOptions options;
    const char* body;
    const char* content_type;
    const char* then;  // the method of the second hop
  };
  const Case cases[] = {
      {308, "POST", {.json = base::Json{{"name", "a"}}}, R"({"name": "a"})", "application/json", "POST"},
      {308, "PUT", {.content = "raw bytes"}, "raw bytes", "", "PUT"},
      {308, "PATCH", {.data = base::Json{{"k", "v w"}}}, "k=v+w", "application/x-www-form-urlencoded",
       "PATCH"},
      {307, "POST", {.json = base::Json{{"name", "b"}}}, R"({"name": "b"})", "application/json", "POST"},
      {307, "DELETE", {}, "", "", "DELETE"},
      {301, "POST", {.json = base::Json{{"name", "c"}}}, "", "", "GET"},
      {302, "POST", {.json = base::Json{{"name", "d"}}}, "", "", "GET"},
      {301, "PUT", {.content = "dropped"}, "", "", "GET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
    LoopbackServer server;
    server.on(c.method, "/from", Reply::redirect("/to", c.status));
    server.on(c.then, "/to", Reply::json("arrived"));
    http::Session s(with_key(server.url()));
    auto r = s.request(c.method, "/from", c.options);
    EXPECT_EQ(r.json(), "arrived");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].method, c.then);
    EXPECT_EQ(seen[1].path, "/to");
    EXPECT_EQ(seen[1].body, c.body);
    EXPECT_EQ(seen[1].header("Content-Type"), c.content_type);
    if (std::string_view(c.then) == c.method) {
      EXPECT_EQ(seen[1].body, seen[0].body);
      EXPECT_EQ(seen[1].header("Content-Length"), seen[0].header("Content-Length"));
    }
    EXPECT_EQ(r.request()->method, c.then);
  }
}

TEST(Redirect, HttpsToHttpIsRefused) {
  LoopbackServer plain;
  plain.on("GET", "/x", Reply::json("insecure"));
  auto secure = LoopbackServer::https();
  secure->on("GET", "/down", Reply::redirect(plain.url("/x")));
  auto options = with_key(secure->url());
  options.verify = zid_test::TestPki::get().ca_cert;
  http::Session s(options);
  try {
    s.get("/down");
    FAIL() << "expected InsecureRedirect";
  } catch (const http::InsecureRedirect& e) {
    EXPECT_EQ(e.type_name(), "InsecureRedirect");
    EXPECT_FALSE(e.is_timeout() || e.is_connect_failure());
  }
  EXPECT_EQ(plain.request_count(), 0u);
}

TEST(Redirect, LoopsEndWithTooManyRedirects) {
  LoopbackServer server;
  server.on("GET", "/loop", Reply::redirect("/loop"));
  auto options = with_key(server.url());
  options.max_redirects = 3;
  http::Session s(options);
  EXPECT_THROW(s.get("/loop"), http::TooManyRedirects);
  EXPECT_EQ(server.request_count(), 4u);
}

}  // namespace
