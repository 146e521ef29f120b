#include <gtest/gtest.h>

#include "base/logging.hpp"
#include "rovid_uve/client/fake_timing.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/client/rest_client.hpp"
#include "rovid_uve/client/detail/base_internal.hpp"
#include "support/loopback_server.hpp"
#include "support/raw_server.hpp"

namespace {

using namespace rovid_uve;
using zid_test::RestClient;
using base::Json;
using zid_test::FakeClock;
using zid_test::LoopbackServer;
using zid_test::Reply;

class AttemptLoopTest : public ::testing::Test {
 protected:
  LoopbackServer server_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();

  RestClient client(double timeout = 30.0) {
    return RestClient({.api_url = server_.url(), .api_key = "k", .timeout = timeout, .load_env = false,
                       .timing = zid_test::fake_timing(clock_)});
  }
};

std::vector<base::logging::CaptureHandler::Entry> at_level(const base::logging::Capture& capture, int level) {
  std::vector<base::logging::CaptureHandler::Entry> out;
  for (const auto& entry : capture.entries()) {
    if (entry.level == level) out.push_back(entry);
  }
  return out;
}

TEST_F(AttemptLoopTest, ThreeUnavailableThenSuccess) {
  server_.on("GET", "/agents/",
             {Reply::status_only(503), Reply::status_only(503), Reply::status_only(503),
              Reply::json({{"success", true}, {"data", {{"id", "a1"}}}})});
  auto c = client();
  base::logging::Capture capture("rovid_uve.client", base::logging::DEBUG);
  EXPECT_EQ(c.request("GET", "/agents/"), Json({{"id", "a1"}}));
  EXPECT_EQ(server_.request_count(), 4u);

  const auto warnings = at_level(capture, base::logging::WARNING);
  const auto waits = clock_->waits();
  ASSERT_EQ(warnings.size(), 3u);
  ASSERT_EQ(waits.size(), 3u);
  const std::pair<double, double> ranges[] = {{0.375, 0.625}, {0.75, 1.25}, {1.5, 2.5}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(waits[i], ranges[i].first);
    EXPECT_LE(waits[i], ranges[i].second);
    EXPECT_EQ(warnings[i].message,
              "Retry scheduled error_code=SDK_SERVER_ERROR attempt=" + std::to_string(i + 1) +
                  " max_attempts=4 next_backoff_ms=" + std::to_string(static_cast<long long>(waits[i] * 1000)) +
                  " request_id=None method=GET endpoint=/agents/ status_code=503");
  }
  const auto debug = at_level(capture, base::logging::DEBUG);
  EXPECT_EQ(debug.front().message, "Making GET request to /agents/");
  EXPECT_EQ(debug.back().message, "Response status: 200");
}

TEST_F(AttemptLoopTest, FourUnavailableThrowsTheLastWithoutAFourthWait) {
  server_.on("POST", "/agents/", Reply::json({{"detail", "busy"}}, 503));
  auto c = client();
  base::logging::Capture capture("rovid_uve.client", base::logging::DEBUG);
  try {
    c.request("POST", "/agents/", {.json = Json{{"name", "x"}}});
    FAIL() << "no error";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.status_code(), 503);
    EXPECT_EQ(e.message(), "HTTP 503: {'detail': 'busy'}");
  }
  EXPECT_EQ(at_level(capture, base::logging::WARNING).size(), 3u);
  EXPECT_EQ(clock_->waits().size(), 3u);
  // A POST is sent again with the same body.
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 4u);
  for (const auto& r : requests) EXPECT_EQ(r.json(), Json({{"name", "x"}}));
}

TEST_F(AttemptLoopTest, NonRetryableStatusThrowsAtOnce) {
  server_.on("GET", "/missing", Reply::json({{"detail", "Not found"}}, 404));
  auto c = client();
  base::logging::Capture capture("rovid_uve.client", base::logging::DEBUG);
  EXPECT_THROW(c.request("GET", "/missing"), NotFoundError);
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_TRUE(at_level(capture, base::logging::WARNING).empty());
}

TEST_F(AttemptLoopTest, BudgetRunsOut) {
  // Both ends of the jitter: the third back-off never fits in what remains.
  for (double draw : {0.0, 1.0}) {
    server_.clear_requests();
    clock_->sleeps.clear();
    clock_->draw_at = draw;
    server_.on("GET", "/busy", Reply::status_only(503));
    auto c = client();
    base::logging::Capture capture("rovid_uve.client", base::logging::DEBUG);
    EXPECT_THROW(c.request("GET", "/busy", {.timeout = 2.0}), ServerError);
    EXPECT_EQ(server_.request_count(), 3u) << draw;
    EXPECT_EQ(clock_->waits().size(), 2u) << draw;
    const auto warnings = at_level(capture, base::logging::WARNING);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[2].message.find("attempt=3 "), std::string::npos);
  }
}

TEST_F(AttemptLoopTest, AttemptTimeoutsAreCappedToTheBudget) {
  auto c = client(30.0);
  const double start = clock_->read();
  clock_->advance(12.5);
  auto options = detail::attempt_request_options(c, {}, kUnsetTimeout, start, 30.0);
  ASSERT_TRUE(options.timeout.has_value());
  EXPECT_EQ(*options.timeout, http::Timeout::all(17.5));
  options = detail::attempt_request_options(c, {}, kNoTimeout, start, std::nullopt);
  EXPECT_TRUE(options.timeout.is_null());
  options = detail::attempt_request_options(c, {}, StructuredTimeout{.read = 60.0}, start, std::nullopt);
  EXPECT_EQ(*options.timeout, (http::Timeout{.read = 60.0}));
  options = detail::attempt_request_options(c, {}, StructuredTimeout{}, start, 30.0);
  EXPECT_EQ(*options.timeout, (http::Timeout{.total = 17.5}));
}

TEST_F(AttemptLoopTest, NoBudgetOnlyCountsAttempts) {
  server_.on("GET", "/busy", Reply::status_only(502));
  auto c = client();
  clock_->draw_at = 1.0;
  EXPECT_THROW(c.request("GET", "/busy", {.timeout = kNoTimeout}), ServerError);
  EXPECT_EQ(server_.request_count(), 4u);
}

TEST_F(AttemptLoopTest, RedirectAndNotModifiedAreSuccesses) {
  server_.on("GET", "/same", Reply::status_only(304));
  auto c = client();
  EXPECT_EQ(detail::perform_request(c, "GET", "/same").status_code(), 304);
  EXPECT_EQ(c.last_response()->status_code(), 304);
}

// Keeps whole records, to see a template and its arguments apart.
class RecordKeeper : public base::logging::Handler {
 public:
  std::vector<base::logging::Record> records;

 protected:
  void emit(const base::logging::Record& record) override { records.push_back(record); }
};

TEST_F(AttemptLoopTest, RequestIdInTheRetryRecord) {
  server_.on("GET", "/limited", {Reply::status_only(429).with_header("x-request-id", "  rq-7 "), Reply::json({})});
  auto c = client();
  base::logging::Capture capture("rovid_uve.client", base::logging::WARNING);
  auto keeper = std::make_shared<RecordKeeper>();
  client_logger().add_handler(keeper);
  c.request("GET", "/limited");
  client_logger().remove_handler(keeper);
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_NE(capture.messages()[0].find(" request_id=rq-7 method=GET"), std::string::npos) << capture.messages()[0];
  EXPECT_NE(capture.messages()[0].find("error_code=SDK_RATE_LIMITED"), std::string::npos);
  // The arguments travel apart from the template and are applied only when
  // the record is written.
  ASSERT_EQ(keeper->records.size(), 1u);
  const auto& record = keeper->records[0];
  EXPECT_EQ(record.msg,
            "Retry scheduled error_code=%s attempt=%s max_attempts=%s next_backoff_ms=%s request_id=%s method=%s "
            "endpoint=%s status_code=%s");
  ASSERT_EQ(record.args.size(), 8u);
  EXPECT_EQ(record.args[0], "SDK_RATE_LIMITED");
  EXPECT_EQ(record.args[1], 1);
  EXPECT_EQ(record.args[4], "rq-7");
  EXPECT_EQ(record.args[7], 429);
}

TEST_F(AttemptLoopTest, ConnectFailureOnEveryAttempt) {
  std::string dead_url;
  {
    LoopbackServer gone;
    dead_url = gone.url();
  }
  RestClient c({.api_url = dead_url, .api_key = "k", .load_env = false, .timing = zid_test::fake_timing(clock_)});
  base::logging::Capture capture("rovid_uve.client", base::logging::DEBUG);
  try {
    c.request("get", "/agents/");
    FAIL() << "no error";
  } catch (const NetworkError& e) {
    EXPECT_EQ(e.category(), "network");
    EXPECT_EQ(e.error_code(), "SDK_NETWORK_UNREACHABLE");
    EXPECT_TRUE(e.retryable());
    EXPECT_FALSE(e.status_code());
    EXPECT_EQ(e.error_type(), "ConnectError");
    EXPECT_TRUE(e.message().starts_with("Network error during GET /agents/: ")) << e.message();
    ASSERT_TRUE(e.cause());
    EXPECT_THROW(std::rethrow_exception(e.cause()), http::ConnectError);
  }
  EXPECT_EQ(clock_->waits().size(), 3u);
  EXPECT_EQ(at_level(capture, base::logging::WARNING).size(), 4u);
  const auto errors = at_level(capture, base::logging::ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].message.starts_with("All retry attempts exhausted for get /agents/: ")) << errors[0].message;
  const auto debug = at_level(capture, base::logging::DEBUG);
  EXPECT_TRUE(debug.back().message.starts_with("Backing off for ")) << debug.back().message;
  EXPECT_TRUE(debug.back().message.ends_with("s before retry"));
}

TEST_F(AttemptLoopTest, SilentServerTimesOutOnceWhenTheBudgetIsSpent) {
  server_.on("GET", "/stall", Reply::stall());
  RestClient c({.api_url = server_.url(), .api_key = "k", .timeout = 1.0, .load_env = false});
  try {
    c.request("GET", "/stall");
    FAIL() << "no error";
  } catch (const TimeoutError& e) {
    EXPECT_EQ(e.error_code(), "SDK_TIMEOUT");
    EXPECT_TRUE(e.message().starts_with("Request timed out during GET /stall: ")) << e.message();
  }
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(AttemptLoopTest, TransportFailureRules) {
  auto c = client();
  const RetryPolicy policy;
  const double now = clock_->read();
  base::logging::Capture capture("rovid_uve.client", base::logging::DEBUG);
  // 16 s into a 30 s budget: elapsed is no longer below what remains.
  const detail::AttemptContext late{"GET", "/x", 1, policy, now - 16.0, 30.0};
  EXPECT_THROW(detail::handle_transport_error(c, http::ConnectError("refused"), late), NetworkError);
  EXPECT_TRUE(clock_->waits().empty());
  const detail::AttemptContext early{"GET", "/x", 1, policy, now - 14.0, 30.0};
  auto shaped = detail::handle_transport_error(c, http::ReadTimeout("timed out"), early);
  EXPECT_EQ(shaped->type_name(), "TimeoutError");
  EXPECT_EQ(clock_->waits().size(), 1u);
  // A broken connection is never retried.
  capture.clear();
  try {
    detail::handle_transport_error(c, http::ReadError("Connection reset by peer"), early);
    FAIL() << "no error";
  } catch (const APIError& e) {
    EXPECT_EQ(e.type_name(), "APIError");
    EXPECT_EQ(e.category(), "unknown");
    EXPECT_FALSE(e.retryable());
    EXPECT_EQ(e.message(), "Request failed during GET /x: Connection reset by peer");
    EXPECT_EQ(e.error_type(), "ReadError");
  }
  const auto messages = capture.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Request error on GET /x, attempt 1/4: Connection reset by peer");
  EXPECT_EQ(messages[1], "Non-retryable transport error for GET /x: Connection reset by peer");
}

// A server that reads a POST on a kept-alive connection and drops the
// connection without answering may have created the agent: the client
// neither lets the HTTP layer resend it nor retries it, and says so.
TEST(AttemptLoopOverDroppedConnections, PostIsSentOnceAndTheFailureIsNotRetried) {
  using Piece = zid_test::RawServer::Piece;
  zid_test::RawServer server([](const zid_test::RawServer::Request& r) -> std::vector<Piece> {
    if (r.connection == 1 && r.index == 2) return {{"", 0.0, Piece::Hangup::Close}};
    return {{"HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n"
             "Content-Length: 9\r\n\r\n{\"id\": 1}"}};
  });
  auto clock = std::make_shared<FakeClock>();
  RestClient c({.api_url = server.url(""), .api_key = "k", .load_env = false,
                .timing = zid_test::fake_timing(clock)});
  const Json agent{{"name", "a"}};
  EXPECT_EQ(c.request("POST", "/agents/", {.json = agent}), Json({{"id", 1}}));
  base::logging::Capture capture("rovid_uve.client", base::logging::WARNING);
  try {
    c.request("POST", "/agents/", {.json = agent});
    FAIL() << "no error";
  } catch (const APIError& e) {
    EXPECT_EQ(e.type_name(), "APIError");
    EXPECT_FALSE(e.retryable());
    EXPECT_EQ(e.error_type(), "RemoteProtocolError");
    EXPECT_EQ(e.message(), "Request failed during POST /agents/: Empty reply from server");
  }
  EXPECT_EQ(server.requests(), 2);
  EXPECT_EQ(server.connections(), 1);
  EXPECT_TRUE(clock->waits().empty());
  const auto messages = capture.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Non-retryable transport error for POST /agents/: Empty reply from server");
}

}  // namespace
