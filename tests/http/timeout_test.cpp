// Time-outs per phase and failure kinds over real loopback sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include "http/errors.hpp"
#include "http/session.hpp"
#include "support/loopback_server.hpp"
#include "support/raw_server.hpp"
#include "support/silent_listener.hpp"

namespace {

using zid_test::LoopbackServer;
using zid_test::Reply;
using Clock = std::chrono::steady_clock;

// Time-outs must fire no earlier than their bound; how much later depends on
// how busy the machine is, so the upper bounds only show that the wait was
// cut short (the servers here would stall far longer).
constexpr double kSlack = 3.0;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Runs `f`, expects it to throw E, and returns the seconds it took.
template <class E, class F>
double time_failure(F&& f, std::string_view type_name) {
  const auto start = Clock::now();
  try {
    f();
  } catch (const E& e) {
    EXPECT_EQ(e.type_name(), type_name);
    return seconds_since(start);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected failure: " << base::describe(e);
    return -1;
  }
  ADD_FAILURE() << "no failure";
  return -1;
}

TEST(Timeouts, RefusedPortIsAConnectFailure) {
  http::Session s;
  const std::string url = "http://127.0.0.1:" + std::to_string(zid_test::closed_port()) + "/";
  try {
    s.get(url);
    FAIL() << "expected ConnectError";
  } catch (const http::ConnectError& e) {
    EXPECT_TRUE(e.is_connect_failure());
    EXPECT_FALSE(e.is_timeout());
    EXPECT_EQ(e.type_name(), "ConnectError");
    ASSERT_TRUE(e.request());
    EXPECT_EQ(e.request()->url, url);
  }
}

TEST(Timeouts, StalledServerGivesReadTimeoutWithinTolerance) {
  LoopbackServer server;
  server.on("GET", "/stall", Reply::stall());
  http::Session s({.base_url = server.url(), .timeout = {.read = 0.3}});
  const double took = time_failure<http::ReadTimeout>([&] { s.get("/stall"); }, "ReadTimeout");
  EXPECT_GE(took, 0.3);
  EXPECT_LT(took, 0.3 + kSlack);
}

// A zero bound expires as its phase begins, however quickly the server
// answers: which failure comes, and whether the request went out, never
// depends on timing.
TEST(Timeouts, ZeroTimeoutExpiresAsItsPhaseBegins) {
  LoopbackServer server;
  server.on("GET", "/x", Reply::json(1));
  server.on("POST", "/x", Reply::json(2));
  http::Session s({.base_url = server.url()});
  struct Case {
    const char* name;
    http::Timeout timeout;
    http::ErrorKind kind;
    std::size_t sent;  // requests the server gets
  };
  const Case cases[] = {
      {"all", http::Timeout::all(0), http::ErrorKind::ConnectTimeout, 0},
      {"connect", http::Timeout{.connect = 0.0}, http::ErrorKind::ConnectTimeout, 0},
      {"negative", http::Timeout{.connect = -1.0}, http::ErrorKind::ConnectTimeout, 0},
      {"total", http::Timeout{.total = 0.0}, http::ErrorKind::ConnectTimeout, 0},
      {"write", http::Timeout{.write = 0.0}, http::ErrorKind::WriteTimeout, 0},
      {"read", http::Timeout{.read = 0.0}, http::ErrorKind::ReadTimeout, 1},
      {"read and write", http::Timeout{.read = 0.0, .write = 0.0}, http::ErrorKind::WriteTimeout, 0},
  };
  for (const Case& c : cases) {
    for (const char* method : {"GET", "POST"}) {
      SCOPED_TRACE(std::string(c.name) + " " + method);
      server.clear_requests();
      http::RequestOptions options{.timeout = c.timeout};
      if (std::string_view(method) == "POST") options.json = base::Json{{"name", "a"}};
      const auto start = Clock::now();
      try {
        s.request(method, "/x", options);
        ADD_FAILURE() << "no time-out";
      } catch (const http::TimeoutException& e) {
        EXPECT_EQ(e.kind(), c.kind) << base::describe(e);
      }
      EXPECT_LT(seconds_since(start), kSlack);
      // A plain request after it shows how many went out in all.
      s.request(method, "/x");
      ASSERT_TRUE(server.wait_for_requests(c.sent + 1));
      EXPECT_EQ(server.request_count(), c.sent + 1);
    }
  }
}

// An answer already waiting when reading begins is still refused by a zero
// read bound (the request itself does go out).
TEST(Timeouts, ZeroReadBoundRefusesAnAnswerThatIsAlreadyThere) {
  using Piece = zid_test::RawServer::Piece;
  zid_test::RawServer server([](const std::string&) { return std::vector<Piece>{}; });
  server.answer_at_once("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1\r\n\r\n1");
  http::Session s;
  for (int i = 0; i < 20; ++i) {
    EXPECT_THROW(s.get(server.url("/x"), {.timeout = http::Timeout{.read = 0.0}}), http::ReadTimeout);
  }
  // Without the bound the waiting answer is taken.
  EXPECT_EQ(s.get(server.url("/x")).json(), 1);
}

TEST(Timeouts, PerRequestTimeoutReplacesTheSessionOne) {
  LoopbackServer server;
  server.on("GET", "/slow", Reply::json("late").after(1.5));
  http::Session s({.base_url = server.url(), .timeout = {.connect = 5, .read = 0.2, .write = 5, .pool = 5}});
  EXPECT_THROW(s.get("/slow"), http::ReadTimeout);
  // No limit at all.
  EXPECT_EQ(s.get("/slow", {.timeout = base::null}).json(), "late");
  // Only the connect phase bounded: the slow answer is waited for.
  EXPECT_EQ(s.get("/slow", {.timeout = http::Timeout{.connect = 1.0}}).json(), "late");
  // A number bounds every phase.
  EXPECT_THROW(s.get("/slow", {.timeout = http::Timeout::all(0.5)}), http::ReadTimeout);
  // The overall bound.
  EXPECT_THROW(s.get("/slow", {.timeout = http::Timeout{.total = 0.5}}), http::ReadTimeout);
}

TEST(Timeouts, SilentPeerDuringTlsHandshakeIsAConnectTimeout) {
  zid_test::SilentListener silent;
  http::Session s({.timeout = {.connect = 0.3}});
  const std::string url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
  const double took =
      time_failure<http::ConnectTimeout>([&] { s.get(url); }, "ConnectTimeout");
  EXPECT_GE(took, 0.3);
  EXPECT_LT(took, 0.3 + kSlack);
}

TEST(Timeouts, ServerThatStopsReadingTheBodyGivesWriteTimeout) {
  LoopbackServer server;
  Reply slow_reader = Reply::json("done");
  slow_reader.delay_reading_body = 60.0;  // cut short when the server stops
  server.on("POST", "/upload", slow_reader);
  http::Session s({.base_url = server.url(), .timeout = {.connect = 10, .read = 10, .write = 0.3}});
  const std::string big(64 << 20, 'x');
  const double took = time_failure<http::WriteTimeout>(
      [&] { s.post("/upload", {.content = big}); }, "WriteTimeout");
  EXPECT_LT(took, 0.3 + 2 * kSlack);
}

TEST(Timeouts, ExhaustedPoolGivesPoolTimeout) {
  LoopbackServer server;
  server.on("GET", "/hold", Reply::sse({"data: 1\n\n", "data: 2\n\n"}, 30.0));
  server.on("GET", "/quick", Reply::json(1));
  http::Session s({.base_url = server.url(),
                   .timeout = {.connect = 10, .read = 60, .write = 10, .pool = 0.2},
                   .limits = {.max_connections = 1, .max_keepalive_connections = 1}});
  auto held = s.stream("GET", "/hold");  // keeps the only connection busy
  const double took =
      time_failure<http::PoolTimeout>([&] { s.get("/quick"); }, "PoolTimeout");
  EXPECT_GE(took, 0.2);
  EXPECT_LT(took, 0.2 + kSlack);
  held.close();  // frees the connection
  EXPECT_EQ(s.get("/quick").status_code(), 200);
}

}  // namespace

namespace {

// Bounds far beyond any real wait, the largest finite double included, act as
// no bound at all instead of overflowing the clock arithmetic.
TEST(Timeouts, HugeBoundsActAsNoBound) {
  LoopbackServer server;
  server.on("GET", "/x", Reply::json(1));
  http::Session s({.base_url = server.url(), .limits = {.max_connections = 1}});
  for (const double bound : {1e12, 1e300, std::numeric_limits<double>::max()}) {
    SCOPED_TRACE(bound);
    EXPECT_EQ(s.get("/x", {.timeout = http::Timeout::all(bound)}).json(), 1);
    EXPECT_EQ(s.get("/x", {.timeout = http::Timeout{.total = bound}}).json(), 1);
  }
  // A wait for the only connection under a huge pool bound ends when the
  // connection is freed.
  server.on("GET", "/hold", Reply::sse({"data: 1\n\n"}, 30.0));
  auto held = s.stream("GET", "/hold");
  auto waiting = std::async(std::launch::async, [&] {
    return s.get("/x", {.timeout = http::Timeout{.pool = std::numeric_limits<double>::max()}}).json();
  });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  held.close();
  EXPECT_EQ(waiting.get(), 1);
}

}  // namespace
