// Streamed responses: lazy line reading, read time-outs between lines,
// closing early, reading an error body whole.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "http/errors.hpp"
#include "http/session.hpp"
#include "support/loopback_server.hpp"

namespace {

using zid_test::LoopbackServer;
using zid_test::Reply;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

TEST(Stream, FirstLineArrivesBeforeTheServerHasFinished) {
  LoopbackServer server;
  auto rest_may_go = std::make_shared<zid_test::Gate>();
  server.on("POST", "/run",
            Reply::streamed({{"event: status\ndata: first\n\n"},
                             {"data: second\n\n", 0.0, rest_may_go},
                             {"data: [DONE]\n\n"}},
                            "text/event-stream"));
  http::Session s({.base_url = server.url()});
  auto r = s.stream("POST", "/run", {.json = base::Json{{"input", "hi"}}});
  EXPECT_EQ(r.status_code(), 200);
  EXPECT_EQ(r.headers().get("content-type"), "text/event-stream");
  // The server holds the rest back until the first lines have been read.
  EXPECT_EQ(r.next_line(), "event: status");
  EXPECT_EQ(r.next_line(), "data: first");
  EXPECT_EQ(r.next_line(), "");
  EXPECT_FALSE(rest_may_go->is_open());
  rest_may_go->open();
  std::vector<std::string> rest;
  for (const auto& line : r.lines()) rest.push_back(line);
  EXPECT_EQ(rest, (std::vector<std::string>{"data: second", "", "data: [DONE]", ""}));
  EXPECT_EQ(r.next_line(), std::nullopt);
}

TEST(Stream, PausedPiecesArriveAsTheyAreWritten) {
  LoopbackServer server;
  server.on("GET", "/sse", Reply::sse({"data: a\n\n", "data: b\n\n"}, 0.4));
  http::Session s({.base_url = server.url()});
  const auto start = Clock::now();
  auto r = s.stream("GET", "/sse");
  EXPECT_EQ(r.next_line(), "data: a");
  EXPECT_EQ(r.next_line(), "");
  EXPECT_EQ(r.next_line(), "data: b");
  // The second piece was written only after the pause.
  EXPECT_GE(seconds_since(start), 0.4);
  EXPECT_EQ(r.next_line(), "");
  EXPECT_EQ(r.next_line(), std::nullopt);
}

TEST(Stream, ReturnsAtTheHeadersWithoutWaitingForTheBody) {
  LoopbackServer server;
  auto body_may_go = std::make_shared<zid_test::Gate>();
  server.on("GET", "/late-body", Reply::streamed({{"body\n", 0.0, body_may_go}}));
  http::Session s({.base_url = server.url()});
  const auto start = Clock::now();
  auto r = s.stream("GET", "/late-body");  // the body is held back by the gate
  EXPECT_LT(seconds_since(start), 5.0);
  EXPECT_EQ(r.status_code(), 200);
  EXPECT_FALSE(r.is_read());
  EXPECT_THROW(r.content(), http::ResponseNotRead);
  body_may_go->open();
  EXPECT_EQ(r.next_line(), "body");
}

TEST(Stream, SplitsLinesOnEveryTerminatorAcrossChunkBoundaries) {
  LoopbackServer server;
  server.on("GET", "/lines",
            Reply::streamed({{"a\r"}, {"\nb\n", 0.05}, {"c\r", 0.05}, {"d\r\r\n", 0.05},
                             {"tail", 0.05}}));
  http::Session s({.base_url = server.url()});
  auto r = s.stream("GET", "/lines");
  std::vector<std::string> got;
  while (auto line = r.next_line()) got.push_back(*line);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d", "", "tail"}));
}

// A peer that never ends a line cannot make the reader buffer without
// bound: lines up to the limit pass, a longer one fails and closes.
TEST(Stream, LinesAreBounded) {
  LoopbackServer server;
  const std::string fits(1000, 'a');
  server.on("GET", "/long", Reply::streamed({{fits + "\n"}, {std::string(600, 'b')}, {std::string(600, 'b')}}));
  server.on("GET", "/tail", Reply::streamed({{fits}}));
  http::Session s({.base_url = server.url()});
  auto r = s.stream("GET", "/long");
  r.set_max_line_bytes(1000);
  EXPECT_EQ(r.next_line(), fits);
  EXPECT_THROW(r.next_line(), http::RemoteProtocolError);
  EXPECT_TRUE(r.is_closed());
  auto tail = s.stream("GET", "/tail");
  tail.set_max_line_bytes(1000);
  EXPECT_EQ(tail.next_line(), fits);
  EXPECT_FALSE(tail.next_line());
}

TEST(Stream, ReadTimeoutCountsOnlyWhileALineIsAwaited) {
  LoopbackServer server;
  server.on("GET", "/gap", Reply::sse({"data: 1\n", "data: 2\n"}, 30.0));
  server.on("GET", "/fast", Reply::sse({"data: 1\n", "data: 2\n"}, 0.0));
  http::Session s({.base_url = server.url(), .timeout = {.connect = 5, .read = 1.0}});
  auto gap = s.stream("GET", "/gap");
  EXPECT_EQ(gap.next_line(), "data: 1");
  EXPECT_THROW(gap.next_line(), http::ReadTimeout);
  // A slow consumer does not use up the read time-out.
  auto fast = s.stream("GET", "/fast");
  EXPECT_EQ(fast.next_line(), "data: 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(fast.next_line(), "data: 2");
}

TEST(Stream, OverallBoundEndsWithTheHeaders) {
  LoopbackServer server;
  auto second_may_go = std::make_shared<zid_test::Gate>();
  server.on("GET", "/sse", Reply::streamed({{"data: 1\n"}, {"data: 2\n", 0.0, second_may_go}}));
  http::Session s({.base_url = server.url()});
  auto r = s.stream("GET", "/sse", {.timeout = http::Timeout{.read = 30.0, .total = 1.0}});
  EXPECT_EQ(r.next_line(), "data: 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // past the overall bound
  second_may_go->open();
  EXPECT_EQ(r.next_line(), "data: 2");
}

TEST(Stream, ClosingEarlyDropsTheConnection) {
  LoopbackServer server;
  server.on("GET", "/long", Reply::sse({"data: 1\n\n", "data: 2\n\n"}, 0.5));
  server.on("GET", "/k", Reply::json(1));
  http::Session s({.base_url = server.url()});
  auto r = s.stream("GET", "/long");
  EXPECT_EQ(r.next_line(), "data: 1");
  r.close();
  EXPECT_TRUE(r.is_closed());
  EXPECT_THROW(r.next_line(), http::StreamClosed);
  // The next request does not inherit the half-read connection.
  EXPECT_EQ(s.get("/k").json(), 1);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].remote_port, seen[1].remote_port);
}

TEST(Stream, ErrorBodyIsReadWholeOnRequest) {
  LoopbackServer server;
  server.on("POST", "/run", Reply::json({{"detail", "bad agent"}}, 400));
  http::Session s({.base_url = server.url()});
  auto r = s.stream("POST", "/run");
  EXPECT_EQ(r.status_code(), 400);
  EXPECT_FALSE(r.is_read());
  EXPECT_THROW(r.json(), http::ResponseNotRead);
  EXPECT_EQ(r.read(), R"({"detail": "bad agent"})");
  EXPECT_TRUE(r.is_read());
  EXPECT_EQ(r.json()["detail"], "bad agent");
  // The body is still available line by line after it was read.
  EXPECT_EQ(r.next_line(), R"({"detail": "bad agent"})");
}

TEST(Stream, ReadingWholeAfterIteratingIsRefused) {
  LoopbackServer server;
  server.on("GET", "/s", Reply::sse({"a\n", "b\n"}));
  http::Session s({.base_url = server.url()});
  auto r = s.stream("GET", "/s");
  EXPECT_EQ(r.next_line(), "a");
  EXPECT_THROW(r.read(), http::StreamConsumed);
}

TEST(Stream, NonStreamedResponseIteratesItsContent) {
  LoopbackServer server;
  server.on("GET", "/t", Reply::text("x\ny\n"));
  http::Session s({.base_url = server.url()});
  auto r = s.get("/t");
  EXPECT_TRUE(r.is_read());
  EXPECT_EQ(r.next_line(), "x");
  EXPECT_EQ(r.next_line(), "y");
  EXPECT_EQ(r.next_line(), std::nullopt);
}

// Lines of a large body come out exactly as a plain splitter gives them,
// whatever mix of terminators and line lengths (the reader drops consumed
// bytes only now and then, so this crosses those points many times).
TEST(Stream, ManyLinesOfABodyInMemorySplitLikeAPlainSplitter) {
  std::string body;
  std::vector<std::string> expected;
  const char* ends[] = {"\n", "\r", "\r\n"};  // a "\r" is never followed by "\n"
  for (int i = 0; i < 5000; ++i) {
    std::string line(static_cast<std::size_t>((i * 7919) % 97), static_cast<char>('a' + i % 26));
    expected.push_back(line);
    body += line;
    body += ends[i % 3];
  }
  body += "last without end";
  expected.push_back("last without end");
  http::Response r(200, {}, body);
  std::vector<std::string> got;
  while (auto line = r.next_line()) got.push_back(*line);
  EXPECT_EQ(got, expected);
  // What is left after some lines comes out whole as the next chunk.
  http::Response partly(200, {}, "one\ntwo\r\nthree");
  EXPECT_EQ(partly.next_line(), "one");
  EXPECT_EQ(partly.next_chunk(), "two\r\nthree");
  EXPECT_EQ(partly.next_chunk(), std::nullopt);
}

}  // namespace
