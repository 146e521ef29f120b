#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "rovid_uve/client/base.hpp"
#include "rovid_uve/client/detail/base_internal.hpp"
#include "rovid_uve/client/loopback_client.hpp"
#include "support/loopback_server.hpp"

namespace {

using namespace rovid_uve;
using base::Json;
using zid_test::LoopbackServer;
using zid_test::Reply;

class ErrorShapingTest : public zid_test::LoopbackClientTest {
 protected:

  // The error that request() throws, caught as its APIError base.
  template <class Fn>
  std::exception_ptr thrown(Fn&& fn) {
    try {
      fn();
    } catch (const APIError&) {
      return std::current_exception();
    }
    return nullptr;
  }
};

const APIError& as_api(const std::exception_ptr& error) { return *detail::ShapedError(error); }

TEST_F(ErrorShapingTest, EveryStatusClass) {
  struct Row {
    int status;
    const char* type;
    const char* category;
    const char* code;
    bool retryable;
  };
  const Row rows[] = {
      {400, "ValidationError", "validation", "SDK_INVALID_REQUEST", false},
      {401, "AuthenticationError", "auth", "SDK_AUTH_FAILED", false},
      {403, "ForbiddenError", "permission", "SDK_PERMISSION_DENIED", false},
      {404, "NotFoundError", "unknown", "SDK_UNKNOWN_ERROR", false},
      {408, "TimeoutError", "timeout", "SDK_TIMEOUT", true},
      {409, "ConflictError", "conflict", "SDK_RESOURCE_CONFLICT", false},
      {418, "ValidationError", "unknown", "SDK_UNKNOWN_ERROR", false},
      {422, "ValidationError", "validation", "SDK_INVALID_REQUEST", false},
      {429, "RateLimitError", "rate_limit", "SDK_RATE_LIMITED", true},
      {500, "ServerError", "server", "SDK_SERVER_ERROR", true},
      {501, "ValidationError", "unknown", "SDK_UNKNOWN_ERROR", false},
      {502, "ServerError", "server", "SDK_SERVER_ERROR", true},
      {503, "ServerError", "server", "SDK_SERVER_ERROR", true},
      {504, "TimeoutError", "timeout", "SDK_TIMEOUT", true},
  };
  for (const auto& row : rows) {
    server_.clear_requests();
    const std::string path = "/s" + std::to_string(row.status);
    server_.on("GET", path, Reply::json({{"error", "Err"}, {"message", "failed"}}, row.status)
                                .with_header("x-request-id", "id-" + std::to_string(row.status)));
    const auto error = thrown([&] { client_.request("GET", path); });
    ASSERT_TRUE(error) << row.status;
    const APIError& e = as_api(error);
    EXPECT_EQ(e.type_name(), row.type) << row.status;
    EXPECT_EQ(e.status_code(), row.status);
    EXPECT_EQ(e.category(), row.category) << row.status;
    EXPECT_EQ(e.error_code(), row.code) << row.status;
    EXPECT_EQ(e.retryable(), row.retryable) << row.status;
    EXPECT_EQ(e.error_type(), "Err");
    EXPECT_EQ(e.payload(), Json({{"error", "Err"}, {"message", "failed"}}));
    EXPECT_EQ(e.request_id(), "id-" + std::to_string(row.status));
    EXPECT_EQ(e.message(), "HTTP " + std::to_string(row.status) + ": failed (Request ID: id-" +
                               std::to_string(row.status) + ")");
    EXPECT_EQ(server_.request_count(), row.retryable ? 4u : 1u) << row.status;
  }
}

TEST_F(ErrorShapingTest, BodiesAndErrorTypes) {
  struct Row {
    Reply reply;
    std::optional<Json> payload;
    std::optional<std::string> error_type;
  };
  const Row rows[] = {
      {Reply::json({{"detail", "x"}}, 400), Json({{"detail", "x"}}), std::nullopt},
      {Reply::text("plain failure", 400), std::nullopt, std::nullopt},
      {Reply::json({1, 2}, 400), Json({1, 2}), std::nullopt},
      {Reply::json({{"error", nullptr}, {"detail", "x"}}, 400), Json({{"error", nullptr}, {"detail", "x"}}),
       std::nullopt},
      // A number beyond a double's range reads as an infinity.
      {Reply::text(R"({"error": "Big", "n": 2e901})", 400, "application/json"),
       Json({{"error", "Big"}, {"n", std::numeric_limits<double>::infinity()}}), "Big"},
      // Nesting past the reader's bound is not JSON: no payload.
      {Reply::text(std::string(20000, '[') + std::string(20000, ']'), 400, "application/json"), std::nullopt,
       std::nullopt},
  };
  for (const auto& row : rows) {
    server_.on("GET", "/b", row.reply);
    const auto error = thrown([&] { client_.request("GET", "/b"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(as_api(error).payload(), row.payload);
    EXPECT_EQ(as_api(error).error_type(), row.error_type);
  }
}

TEST_F(ErrorShapingTest, PayloadRetryableBeatsTheStatus) {
  server_.on("GET", "/r", Reply::json({{"retryable", false}}, 503));
  auto error = thrown([&] { client_.request("GET", "/r"); });
  EXPECT_EQ(as_api(error).type_name(), "ServerError");
  EXPECT_FALSE(as_api(error).retryable());
  EXPECT_EQ(server_.request_count(), 4u);  // retries follow the status alone
  server_.on("GET", "/s", Reply::json({{"retryable", "no"}}, 503));
  error = thrown([&] { client_.request("GET", "/s"); });
  EXPECT_TRUE(as_api(error).retryable());
}

TEST_F(ErrorShapingTest, RequestIdFromTheResponseThenTheRequest) {
  struct Row {
    std::optional<std::string> response_id;
    std::optional<std::string> request_id;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"  resp-1  ", "req-1", "resp-1"},
      {"   ", "req-2", "req-2"},
      {std::nullopt, "req-3", "req-3"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    Reply reply = Reply::json({{"detail", "gone"}}, 404);
    if (row.response_id) reply.with_header("x-request-id", *row.response_id);
    server_.on("GET", "/id", reply);
    RequestOptions options;
    if (row.request_id) options.headers.set("X-Request-Id", *row.request_id);
    const auto error = thrown([&] { client_.request("GET", "/id", options); });
    EXPECT_EQ(as_api(error).request_id(), row.expected);
  }
  http::Response response(404, {{"x-request-id", "same"}}, "{}");
  auto [error, id] = detail::build_api_error_from_response(client_, response);
  EXPECT_EQ(id, "same");
  EXPECT_EQ(error->request_id(), id);
}

TEST_F(ErrorShapingTest, TransportFailureRequestIds) {
  server_.on("GET", "/ok", Reply::json({}).with_header("x-request-id", "last-1"));
  client_.request("GET", "/ok");
  // A failure without a request: the id of the last response.
  auto shaped = detail::create_transport_error(client_, http::ConnectTimeout("timed out"), "post", "/agents/");
  EXPECT_EQ(shaped->type_name(), "TimeoutError");
  EXPECT_EQ(shaped->request_id(), "last-1");
  EXPECT_EQ(shaped->message(), "Request timed out during POST /agents/: timed out (Request ID: last-1)");
  EXPECT_EQ(shaped->error_type(), "ConnectTimeout");
  // A failure with a request that carries no id: none, despite the last response.
  auto request = std::make_shared<http::Request>(http::Request{"GET", server_.url("/x"), {}});
  shaped = detail::create_transport_error(client_, http::ConnectError("refused", request), "GET", "/x");
  EXPECT_EQ(shaped->request_id(), std::nullopt);
  EXPECT_EQ(shaped->message(), "Network error during GET /x: refused");
  request = std::make_shared<http::Request>(http::Request{"GET", "/x", {{"X-Request-Id", "mine"}}});
  EXPECT_EQ(
      detail::create_transport_error(client_, http::RemoteProtocolError("bad", request), "GET", "/x")->request_id(),
      "mine");
}

TEST_F(ErrorShapingTest, ExplicitClassAndAbsentStatus) {
  static const ExceptionClass conflict{"ConflictError", [](std::string m, const APIErrorOptions& o) {
                                         return std::make_exception_ptr(ConflictError(std::move(m), o));
                                       }};
  auto shaped = detail::create_api_error(500, "x", {.exception_class = &conflict});
  EXPECT_EQ(shaped->type_name(), "ConflictError");
  EXPECT_EQ(shaped->category(), "server");  // the status still picks the descriptor
  shaped = detail::create_api_error(std::nullopt, "plain");
  EXPECT_EQ(shaped->type_name(), "ValidationError");
  EXPECT_EQ(shaped->message(), "plain");
  EXPECT_THROW(detail::create_api_error(409, "dup").raise(), ConflictError);
}

TEST_F(ErrorShapingTest, StreamedResponses) {
  server_.on("GET", "/fail", Reply::json({{"message", "stream refused"}}, 500));
  server_.on("GET", "/ok", Reply::sse({"data: a\n\n"}));
  auto session = client_.http_session();
  auto failed = session->stream("GET", "/fail");
  try {
    client_.raise_for_error_status(failed);
    FAIL() << "no error";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.message(), "HTTP 500: stream refused");
  }
  auto ok = session->stream("GET", "/ok");
  client_.raise_for_error_status(ok);
  EXPECT_FALSE(ok.is_read());
  EXPECT_EQ(ok.next_line(), "data: a");
}

}  // namespace
