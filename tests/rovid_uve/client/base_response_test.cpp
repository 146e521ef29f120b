#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "base/errors.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/client/rest_client.hpp"
#include "rovid_uve/client/detail/base_internal.hpp"
#include "support/loopback_server.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using namespace rovid_uve;
using zid_test::RestClient;
using base::Json;
using zid_test::LoopbackServer;
using zid_test::Reply;

class ResponseTest : public ::testing::Test {
 protected:
  LoopbackServer server_;
  RestClient client_{{.api_url = server_.url(), .api_key = "k", .load_env = false}};
};

// What request() and request_with_envelope() give for one answer of the server.
struct EnvelopeRow {
  const char* label;
  Reply reply;
  Json unwrapped;
  Json enveloped;
};

TEST_F(ResponseTest, EnvelopeTable) {
  const Json object_data = {{"id", "a1"}};
  const Json envelope = {{"success", true}, {"data", object_data}, {"message", "ok"}};
  const Json no_data = {{"success", true}, {"total", 0}};
  const Json null_data = {{"success", true}, {"data", nullptr}};
  const Json text_false = {{"success", "false"}, {"data", 1}};
  const Json data_only = {{"data", {1, 2}}};
  const Json far = {{"n", std::numeric_limits<double>::infinity()},
                    {"m", {-std::numeric_limits<double>::infinity()}}};
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  const EnvelopeRow rows[] = {
      {"204", Reply::status_only(204), nullptr, nullptr},
      {"204 with a JSON body and type", Reply::json({{"a", 1}}, 204), nullptr, nullptr},
      {"empty JSON body", Reply::text("", 200, "application/json"), "", ""},
      {"empty body, no type", Reply::text("", 200, ""), "", ""},
      {"JSON null", Reply::json(nullptr), nullptr, nullptr},
      {"JSON false", Reply::json(false), false, false},
      {"JSON array", Reply::json({1, 2}), Json({1, 2}), Json({1, 2})},
      {"text that looks like JSON", Reply::text("{\"a\": 1}"), "{\"a\": 1}", "{\"a\": 1}"},
      {"upper-case type", Reply::text("{\"a\": 1}", 200, "APPLICATION/JSON"), Json({{"a", 1}}), Json({{"a", 1}})},
      {"problem+json", Reply::text("[3]", 201, "application/problem+json; charset=utf-8"), Json({3}), Json({3})},
      {"envelope with data", Reply::json(envelope), object_data, envelope},
      {"envelope without data", Reply::json(no_data), no_data, no_data},
      {"envelope with null data", Reply::json(null_data), nullptr, null_data},
      {"success is the text false", Reply::json(text_false), 1, text_false},
      {"data without success", Reply::json(data_only), data_only, data_only},
      {"numbers beyond a double", Reply::text(R"({"n": 2e901, "m": [-1e999]})", 200, "application/json"),
       far, far},
      {"nesting past the bound reads as text", Reply::text(deep, 200, "application/json"), deep, deep},
  };
  for (const auto& row : rows) {
    server_.on("GET", "/x", row.reply);
    EXPECT_EQ(client_.request("GET", "/x"), row.unwrapped) << row.label;
    EXPECT_EQ(client_.request_with_envelope("GET", "/x"), row.enveloped) << row.label;
  }
}

TEST_F(ResponseTest, NoContentIgnoresItsBody) {
  // Over HTTP a 204 ends with its headers (the table above sends one that
  // was scripted with a body); a response object may still hold bytes.
  http::Response response(204, {{"Content-Type", "application/json"}}, "{\"a\": 1}");
  EXPECT_EQ(detail::handle_response(client_, response), nullptr);
  EXPECT_EQ(detail::parse_response_content(response), nullptr);
}

TEST_F(ResponseTest, FailureEnvelopes) {
  struct Row {
    Json body;
    std::optional<std::string> error_type;
    bool retryable;
    const char* message;
  };
  const Row rows[] = {
      {{{"success", false}}, "UnknownError", false, "HTTP 400: Unknown error (Request ID: env-1)"},
      {{{"success", 0}, {"error", "QuotaError"}, {"message", "Too many"}, {"retryable", true}},
       "QuotaError",
       true,
       "HTTP 400: Too many (Request ID: env-1)"},
      {{{"success", ""}, {"error", nullptr}, {"details", {{"k", "v"}}}},
       std::nullopt,
       false,
       "HTTP 400: Details:\n  k: v (Request ID: env-1)"},
  };
  for (const auto& row : rows) {
    server_.on("GET", "/env", Reply::json(row.body).with_header("X-Request-Id", "env-1"));
    try {
      client_.request("GET", "/env");
      FAIL() << row.body;
    } catch (const ValidationError& e) {
      EXPECT_EQ(e.status_code(), 400);
      EXPECT_EQ(e.error_type(), row.error_type);
      EXPECT_EQ(e.payload(), row.body);
      EXPECT_EQ(e.category(), "validation");
      EXPECT_EQ(e.error_code(), "SDK_INVALID_REQUEST");
      EXPECT_EQ(e.retryable(), row.retryable);
      EXPECT_EQ(e.request_id(), "env-1");
      EXPECT_EQ(e.message(), row.message);
    }
  }
}

TEST_F(ResponseTest, StatusReading) {
  struct Row {
    int status;
    bool no_content;
    bool success;
  };
  for (const Row& row : {Row{204, true, true}, Row{200, false, true}, Row{299, false, true}, Row{199, false, false},
                         Row{300, false, false}, Row{304, false, false}, Row{404, false, false}}) {
    const http::Response response(row.status, {}, "");
    EXPECT_EQ(detail::is_no_content_response(response), row.no_content) << row.status;
    EXPECT_EQ(detail::is_success_status(response), row.success) << row.status;
  }
  const std::pair<const char*, std::optional<Json>> bodies[] = {
      {"{\"error\": \"E\"}", Json({{"error", "E"}})},
      {"[1]", Json({1})},
      {"null", std::nullopt},
      {"<html>oops</html>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [body, expected] : bodies) {
    EXPECT_EQ(detail::parse_error_json(http::Response(500, {}, body)), expected) << body;
  }
}

TEST_F(ResponseTest, NonSuccessBelow400IsShaped) {
  http::Response response(304, {}, "");
  try {
    detail::handle_response(client_, response);
    FAIL() << "no error";
  } catch (const ValidationError& e) {
    EXPECT_EQ(e.status_code(), 304);
    EXPECT_EQ(e.category(), "unknown");
    EXPECT_EQ(e.message(), "HTTP 304: ");
  }
}

TEST_F(ResponseTest, PostThenFetch) {
  server_.on("POST", "/agents/", Reply::json({{"success", true}, {"data", {{"id", "a-9"}}}}, 201));
  server_.on("GET", "/agents/a-9", Reply::json({{"id", "a-9"}, {"name", "n"}}));
  const Json fetched = client_.post_then_fetch("id", "/agents/", "/agents/{id}", {.json = Json{{"name", "n"}}});
  EXPECT_EQ(fetched, Json({{"id", "a-9"}, {"name", "n"}}));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].json(), Json({{"name", "n"}}));
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[1].body, "");

  server_.on("POST", "/tools/", Reply::json("t-1"));
  server_.on("GET", "/tools/t-1", Reply::json({{"id", "t-1"}}));
  EXPECT_EQ(client_.post_then_fetch("id", "/tools/", "/tools/{id}"), Json({{"id", "t-1"}}));

  server_.on("POST", "/nums/", Reply::json({{"id", 42}}));
  server_.on("GET", "/nums/42", Reply::json({{"ok", 1}}));
  EXPECT_EQ(client_.post_then_fetch("id", "/nums/", "/nums/{id}"), Json({{"ok", 1}}));

  // The server's id is one path segment of the follow-up read, whatever it holds.
  server_.on("POST", "/odd/", Reply::json({{"id", "../x?y"}}));
  server_.on("GET", "/odd/*", Reply::json({{"ok", 2}}));
  EXPECT_EQ(client_.post_then_fetch("id", "/odd/", "/odd/{id}"), Json({{"ok", 2}}));
  EXPECT_EQ(server_.last_request().target, "/odd/..%2Fx%3Fy");

  for (const Json& answer : {Json({{"id", 0}}), Json({{"name", "x"}}), Json(nullptr), Json("")}) {
    server_.on("POST", "/bad/", Reply::json(answer));
    EXPECT_THAT([&] { client_.post_then_fetch("id", "/bad/", "/bad/{id}"); },
                ThrowsMessage<base::ValueError>(StrEq("Backend did not return id"))) << answer;
  }
}

}  // namespace
