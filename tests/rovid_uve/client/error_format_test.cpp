#include "rovid_uve/client/detail/error_format.hpp"

#include <gtest/gtest.h>

namespace {

using namespace rovid_uve::detail;
using namespace rovid_uve::detail::error_format;
using base::Json;

// The final message of an unsuccessful response with that body.
std::string final_message(int status, std::optional<std::string> request_id, std::string_view body) {
  return format_api_error_message(error_message_from_body(body, parse_error_body(body)), status, request_id);
}

struct Example {
  int status;
  std::optional<std::string> request_id;
  const char* body;
  const char* expected;
};

TEST(ErrorFormat, WorkedExamples) {
  const Example examples[] = {
      {422, "r-1",
       R"({"detail": [{"loc": ["body", "name"], "msg": "Field required", "type": "missing"},
                      {"loc": [], "msg": "Bad value"}, "oops"]})",
       "HTTP 422: Validation errors:\n"
       "  body -> name: Field required (missing)\n"
       "  Field: Bad value (unknown)\n"
       "  oops (Request ID: r-1)"},
      {404, std::nullopt, R"({"message": "Agent not found", "details": {"agent_id": "a1", "hint": "check the id"}})",
       "HTTP 404: Agent not found\nDetails:\n  agent_id: a1\n  hint: check the id"},
      {400, std::nullopt, R"({"details": [{"field": "name", "reason": "too long"}, {}, 42]})",
       "HTTP 400: Details:\n  - field=name, reason=too long\n  - {}\n  - 42"},
      {429, std::nullopt, R"({"message": "Quota exceeded", "details": 5})", "HTTP 429: Quota exceeded\nDetails: 5"},
      {404, std::nullopt, R"({"detail": "Not found"})", "HTTP 404: {'detail': 'Not found'}"},
      {422, std::nullopt, R"({"detail": []})", "HTTP 422: Validation error: {'detail': []}"},
      {500, std::nullopt, "{}", "HTTP 500: Unknown error"},
      {502, "r-9", "Bad Gateway", "HTTP 502: Bad Gateway (Request ID: r-9)"},
      {400, std::nullopt, R"("maintenance")", "HTTP 400: maintenance"},
      {400, std::nullopt, "[1, 2]", "HTTP 400: [1, 2]"},
      {400, std::nullopt, "false", "HTTP 400: false"},
      {400, std::nullopt, "0", "HTTP 400: 0"},
      {400, std::nullopt, "[]", "HTTP 400: []"},
  };
  for (const auto& example : examples) {
    EXPECT_EQ(final_message(example.status, example.request_id, example.body), example.expected) << example.body;
  }
}

TEST(ErrorFormat, EdgeCases) {
  const Example cases[] = {
      {503, std::nullopt, "", "HTTP 503: "},
      {400, std::nullopt, R"("")", "HTTP 400: "},
      {422, std::nullopt, R"({"detail": [], "message": "hidden", "details": {"a": 1}})",
       "HTTP 422: Validation error: {'detail': [], 'message': 'hidden', 'details': {'a': 1}}"},
      {400, std::nullopt, R"({"message": "m", "details": null})", "HTTP 400: m"},
      {400, std::nullopt, R"({"message": "m", "details": {}})", "HTTP 400: m"},
      {400, std::nullopt, R"({"details": []})", "HTTP 400: {'details': []}"},
      {400, std::nullopt, R"({"message": false, "x": 1})", "HTTP 400: {'message': False, 'x': 1}"},
      {400, std::nullopt, R"({"message": 0, "details": "d"})", "HTTP 400: Details: d"},
      {400, std::nullopt, R"({"details": ""})", "HTTP 400: Details: "},
      {400, std::nullopt, R"({"details": false})", "HTTP 400: Details: False"},
      {422, std::nullopt, R"({"detail": [{"loc": ["body", "items", 0], "msg": null, "type": "t"}]})",
       "HTTP 422: Validation errors:\n  body -> items -> 0: None (t)"},
      {422, std::nullopt, R"({"detail": [{"type": "t"}]})", "HTTP 422: Validation errors:\n  Field: Unknown error (t)"},
      {400, std::nullopt, R"({"details": [{"z": 1.0, "a": true}]})", "HTTP 400: Details:\n  - z=1.0, a=True"},
      {400, std::nullopt, R"({"message": "it's", "details": {"k": "it's \"q\""}})",
       "HTTP 400: it's\nDetails:\n  k: it's \"q\""},
      {400, std::nullopt, R"({"details": [["it's"]]})", "HTTP 400: Details:\n  - [\"it's\"]"},
      {0, "", "x", "HTTP 0: x"},
      {400, std::nullopt, "null", "HTTP 400: null"},
      {400, std::nullopt, "<html>\n<body>proxy</body></html>", "HTTP 400: <html>\n<body>proxy</body></html>"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(final_message(row.status, row.request_id, row.body), row.expected) << row.body;
  }
  EXPECT_EQ(format_api_error_message("line 1\nline 2", std::nullopt, "r"), "line 1\nline 2 (Request ID: r)");
}

TEST(ErrorFormat, ValidationLocationThatIsNotAList) {
  const Json errors = base::loads(R"([{"loc": "body", "msg": "bad"}, {"loc": null, "msg": "m", "type": "x"}])");
  EXPECT_EQ(format_validation_errors(errors), "Validation errors:\n  body: bad (unknown)\n  Field: m (x)");
}

}  // namespace
