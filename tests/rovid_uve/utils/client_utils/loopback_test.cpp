// Event streams and multipart uploads over real loopback HTTP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "http/errors.hpp"
#include "http/session.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/utils/client_utils.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace rovid_uve {
namespace {

using zid_test::LoopbackServer;
using zid_test::Reply;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

ServerSentEvent ev(std::string data, std::string name = "message", std::optional<std::string> id = std::nullopt) {
  return ServerSentEvent{std::move(name), std::move(id), std::move(data)};
}

TEST(SseLoopback, EventsArriveWhileTheServerIsStillSending) {
  LoopbackServer server;
  // The server holds the second event back until the test has the first,
  // and never sends what follows the end marker.
  auto second_may_go = std::make_shared<zid_test::Gate>();
  auto never = std::make_shared<zid_test::Gate>();
  server.on("POST", "/agents/a1/run",
            Reply::streamed({{"event: status\nid: 1\ndata: {\"step\": 1}\n\n"},
                             {"data: {\"step\": 2}\r\n\r\n", 0.0, second_may_go},
                             {"data: [DONE]\n\n"},
                             {"data: {\"step\": 3}\n\n", 0.0, never}},
                            "text/event-stream"));
  http::Session session({.base_url = server.url()});
  auto response = session.stream("POST", "/agents/a1/run", {.json = base::Json{{"input", "hi"}}});
  auto events = iter_sse_events(response, 60, "bot");

  EXPECT_EQ(events.next(), ev("{\"step\": 1}", "status", "1"));
  EXPECT_FALSE(second_may_go->is_open()) << "the first event does not wait for the rest of the stream";
  second_may_go->open();
  EXPECT_EQ(events.next(), ev("{\"step\": 2}"));
  // The end marker ends the stream at once: the held-back piece after it
  // is never waited for.
  EXPECT_EQ(events.next(), std::nullopt);
  response.close();
}

TEST(SseLoopback, AsynchronousStreamOverTheSameResponse) {
  LoopbackServer server;
  server.on("GET", "/events", Reply::sse({"data: a\n\n", "data: b\n", "data: c\n\n", "data: d"}, 0.2));
  http::Session session({.base_url = server.url()});
  auto response = session.stream("GET", "/events");
  auto events = aiter_sse_events(response);
  std::vector<ServerSentEvent> got;
  for (const auto& event : *events) got.push_back(event);
  EXPECT_EQ(got, (std::vector<ServerSentEvent>{ev("a"), ev("b\nc"), ev("d")}));
}

TEST(SseLoopback, InvalidUtf8FailsBothFormsAlike) {
  LoopbackServer server;
  server.on("GET", "/events", Reply::sse({"data: a\n\n", "data: caf\xe9\n\n", "data: b\n\n"}));
  http::Session session({.base_url = server.url()});
  const std::string kMessage = "'utf-8' codec can't decode byte 0xe9 in position 9: unexpected end of data";
  const std::vector<std::string> kLog = {"Unexpected error during streaming: " + kMessage,
                                         "Error type: UnicodeDecodeError"};
  {
    base::logging::Capture capture("rovid_uve.client_utils", base::logging::DEBUG);
    auto response = session.stream("GET", "/events");
    auto events = iter_sse_events(response);
    EXPECT_EQ(events.next(), ev("a"));
    EXPECT_THAT([&] { events.next(); },
                ThrowsMessage<base::UnicodeDecodeError>(
                    StrEq(kMessage))) << "the synchronous form took the invalid line";
    EXPECT_EQ(events.next(), std::nullopt);
    EXPECT_EQ(capture.messages(), kLog);
    response.close();
  }
  {
    base::logging::Capture capture("rovid_uve.client_utils", base::logging::DEBUG);
    auto response = session.stream("GET", "/events");
    auto events = aiter_sse_events(response);
    EXPECT_EQ(events->next(), ev("a"));
    EXPECT_THAT([&] { events->next(); },
                ThrowsMessage<base::UnicodeDecodeError>(
                    StrEq(kMessage))) << "the asynchronous form took the invalid line";
    EXPECT_EQ(events->next(), std::nullopt);
    EXPECT_EQ(capture.messages(), kLog);
    events.reset();
    response.close();
  }
}

TEST(SseLoopback, StallPastTheReadTimeoutBecomesAgentTimeoutError) {
  LoopbackServer server;
  server.on("GET", "/events", Reply::sse({"data: first\n\n", "data: late\n\n"}, 5.0));
  http::Session session({.base_url = server.url(), .timeout = {.connect = 5, .read = 0.4}});
  base::logging::Capture capture("rovid_uve.client_utils", base::logging::DEBUG);
  auto response = session.stream("GET", "/events");
  auto events = iter_sse_events(response, 120, "support-bot");
  ASSERT_EQ(events.next(), ev("first"));
  const auto start = Clock::now();
  try {
    events.next();
    ADD_FAILURE() << "no time-out";
  } catch (const AgentTimeoutError& e) {
    EXPECT_EQ(std::string(e.what()), "Agent execution timed out after 120 seconds for agent 'support-bot'");
    EXPECT_EQ(e.timeout_seconds(), 120);
    EXPECT_EQ(e.agent_name(), "support-bot");
    EXPECT_THROW(std::rethrow_exception(e.cause()), http::ReadTimeout);
  }
  EXPECT_LT(seconds_since(start), 2.0);
  const auto records = capture.entries();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].message.rfind("Read timeout during streaming: ", 0), 0u) << records[0].message;
  EXPECT_EQ(records[1].message, "This usually indicates the backend is taking too long to respond");
  EXPECT_EQ(records[2].message, "Consider increasing the timeout value or checking backend performance");
  for (const auto& r : records) EXPECT_EQ(r.level, base::logging::ERROR);
  EXPECT_EQ(events.next(), std::nullopt);
  response.close();
}

TEST(SseLoopback, AsynchronousStallGivesTheSameError) {
  LoopbackServer server;
  server.on("GET", "/events", Reply::sse({"data: first\n\n", "data: late\n\n"}, 5.0));
  http::Session session({.base_url = server.url(), .timeout = {.connect = 5, .read = 0.3}});
  base::logging::Capture capture("rovid_uve.client_utils", base::logging::DEBUG);
  auto response = session.stream("GET", "/events");
  auto events = aiter_sse_events(response, nullptr, std::nullopt);
  EXPECT_EQ(events->anext().get(), ev("first"));
  auto pending = events->anext();
  EXPECT_THAT([&] { pending.get(); },
              ThrowsMessage<AgentTimeoutError>(
                  StrEq("Agent execution timed out after 30.0 seconds")));
  EXPECT_EQ(capture.messages().size(), 3u);
  response.close();
}

TEST(SseLoopback, StreamClosedByTheCallerPassesThroughUnchanged) {
  LoopbackServer server;
  server.on("GET", "/events", Reply::sse({"data: a\n\n", "data: b\n\n"}, 0.3));
  http::Session session({.base_url = server.url()});
  base::logging::Capture capture("rovid_uve.client_utils", base::logging::DEBUG);
  auto response = session.stream("GET", "/events");
  auto events = iter_sse_events(response);
  ASSERT_EQ(events.next(), ev("a"));
  response.close();
  EXPECT_THROW(events.next(), http::StreamClosed);
  ASSERT_EQ(capture.messages().size(), 3u);
  EXPECT_EQ(capture.messages()[1], "This may indicate a backend issue or network problem");
}

// Counts the lines taken from the response.
class CountingResponseLines : public LineSource {
 public:
  explicit CountingResponseLines(http::Response response) : inner_(std::move(response)) {}
  std::optional<SourceLine> next_line() override {
    ++reads_;
    return inner_.next_line();
  }
  int reads() const noexcept { return reads_; }

 private:
  ResponseLineSource inner_;
  int reads_ = 0;
};

TEST(SseLoopback, NoLineAfterTheEndMarkerIsRead) {
  LoopbackServer server;
  server.on("GET", "/events",
            Reply::sse({"data: a\n", "data: [DONE]\n", "data: after\n\n"}, 0.1));
  http::Session session({.base_url = server.url()});
  auto response = session.stream("GET", "/events");
  CountingResponseLines lines(response);
  auto events = iter_sse_events(lines);
  EXPECT_EQ(lines.reads(), 0) << "nothing is read before the first event is asked for";
  EXPECT_EQ(events.next(), ev("a"));
  EXPECT_EQ(lines.reads(), 2);
  EXPECT_EQ(events.next(), std::nullopt);
  EXPECT_EQ(lines.reads(), 2);
  // The line after the marker is still in the response, unread.
  EXPECT_EQ(response.next_line(), "data: after");
  response.close();
}

int open_descriptors_on(const std::filesystem::path& path) {
  int count = 0;
  const auto target = std::filesystem::canonical(path);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) == target && !ec) ++count;
  }
  return count;
}

TEST(MultipartLoopback, FieldsAndPartsArriveInOrderWithTheirTypes) {
  const zid_test::TempDir tmp("zid-upload");
  const auto& dir = tmp.path();
  std::ofstream(dir / "report.pdf", std::ios::binary) << "%PDF-1.4\n\x01\x02 binary";
  std::ofstream(dir / "data.csv", std::ios::binary) << "a,b\n1,2\n";
  std::ofstream(dir / "memo", std::ios::binary) << "memo text";

  LoopbackServer server;
  server.on("POST", "/agents/a1/run", Reply::sse({"data: {\"ok\": true}\n\n"}));
  http::Session session({.base_url = server.url()});

  auto memo = std::make_shared<std::ifstream>(dir / "memo", std::ios::binary);
  memo->seekg(4);
  auto upload = prepare_multipart_data(
      "Summarise these", {(dir / "report.pdf").string(), UploadStream{memo, "/tmp/in/memo.txt"},
                          (dir / "data.csv").string()});
  upload.data["chat_history"] = "[]";
  {
    auto response = session.stream("POST", "/agents/a1/run", {.data = upload.data, .files = upload.files});
    auto events = iter_sse_events(response);
    EXPECT_EQ(events.next(), ev("{\"ok\": true}"));
    response.close();
  }
  upload.close();

  const auto request = server.last_request();
  EXPECT_EQ(request.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
  const auto parts = request.multipart();
  ASSERT_EQ(parts.size(), 7u);
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"input", "Summarise these"}, {"message", "Summarise these"}, {"stream", "true"}, {"chat_history", "[]"}};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(parts[i].name, fields[i].first);
    EXPECT_EQ(parts[i].body, fields[i].second);
    EXPECT_FALSE(parts[i].filename);
  }
  struct FileExpect {
    std::string filename, content_type, body;
  } files[] = {{"report.pdf", "application/pdf", "%PDF-1.4\n\x01\x02 binary"},
               {"memo.txt", "text/plain", "memo text"},
               {"data.csv", "text/csv", "a,b\n1,2\n"}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& part = parts[4 + i];
    EXPECT_EQ(part.name, "files");
    EXPECT_EQ(part.filename, files[i].filename);
    EXPECT_EQ(part.content_type, files[i].content_type);
    EXPECT_EQ(part.body, files[i].body);
  }
  EXPECT_EQ(open_descriptors_on(dir / "report.pdf"), 0) << "every file the preparation opened is closed";
  EXPECT_EQ(open_descriptors_on(dir / "data.csv"), 0);
  EXPECT_TRUE(memo->is_open()) << "the caller's stream stays open";
  EXPECT_EQ(open_descriptors_on(dir / "memo"), 1);
}

}  // namespace
}  // namespace rovid_uve
