#include "rovid_uve/exceptions.hpp"

#include "base/pyrepr.hpp"

#include <gtest/gtest.h>
#include <map>
#include <type_traits>
#include <typeinfo>
#include <unordered_set>

namespace {

using namespace rovid_uve;
using base::Json;

struct StatusRow {
  std::optional<int> status;
  const ErrorDescriptor& descriptor;
  const char* class_name;
};

TEST(StatusTables, EveryRow) {
  const StatusRow rows[] = {
      {400, descriptors::validation(), "ValidationError"},
      {401, descriptors::auth(), "AuthenticationError"},
      {403, descriptors::permission(), "ForbiddenError"},
      {404, descriptors::unknown(), "NotFoundError"},
      {408, descriptors::timeout(), "TimeoutError"},
      {409, descriptors::conflict(), "ConflictError"},
      {422, descriptors::validation(), "ValidationError"},
      {429, descriptors::rate_limit(), "RateLimitError"},
      {500, descriptors::server(), "ServerError"},
      {502, descriptors::server(), "ServerError"},
      {503, descriptors::server(), "ServerError"},
      {504, descriptors::timeout(), "TimeoutError"},
      {std::nullopt, descriptors::unknown(), "ValidationError"},
      {418, descriptors::unknown(), "ValidationError"},
      {501, descriptors::unknown(), "ValidationError"},
      {200, descriptors::unknown(), "ValidationError"},
  };
  for (const auto& row : rows) {
    const std::string label = row.status ? std::to_string(*row.status) : "none";
    EXPECT_EQ(get_error_descriptor_for_status(row.status), row.descriptor) << label;
    const ExceptionClass& cls = get_exception_class_for_status(row.status);
    EXPECT_EQ(cls.name, row.class_name) << label;
    try {
      cls.raise("boom", {.status_code = row.status});
      FAIL() << label;
    } catch (const APIError& e) {
      EXPECT_EQ(e.type_name(), row.class_name) << label;
      EXPECT_STREQ(e.what(), "boom");
      EXPECT_EQ(e.status_code(), row.status);
      // Without a status the class default applies instead of the table.
      const auto& expected = row.status ? row.descriptor : descriptors::validation();
      EXPECT_EQ(e.category(), expected.category()) << label;
    }
  }
}

TEST(StatusTables, ExactlyTheseStatusesAreRetryable) {
  for (int status = 100; status < 600; ++status) {
    const bool expected = status == 408 || status == 429 || status == 500 || status == 502 ||
                          status == 503 || status == 504;
    EXPECT_EQ(get_error_descriptor_for_status(status).retryable(), expected) << status;
  }
}

TEST(Descriptors, ValuesAndEquality) {
  EXPECT_EQ(descriptors::network().category(), "network");
  EXPECT_EQ(descriptors::network().error_code(), "SDK_NETWORK_UNREACHABLE");
  EXPECT_TRUE(descriptors::network().retryable());
  EXPECT_EQ(ErrorDescriptor("a", "B", true), ErrorDescriptor("a", "B", true));
  EXPECT_NE(ErrorDescriptor("a", "B", true), ErrorDescriptor("a", "B", false));
}

TEST(Descriptors, EqualValuesHashAlikeAndKeyASet) {
  const std::hash<ErrorDescriptor> hash;
  EXPECT_EQ(hash(ErrorDescriptor("network", "SDK_NETWORK_UNREACHABLE", true)),
            hash(descriptors::network()));
  std::unordered_set<ErrorDescriptor> seen;
  for (int status = 100; status < 600; ++status) seen.insert(get_error_descriptor_for_status(status));
  seen.insert(ErrorDescriptor("unknown", "SDK_UNKNOWN_ERROR", false));
  // The status table only hands out canonical descriptors; equal copies add nothing.
  EXPECT_LE(seen.size(), 9u);
  EXPECT_TRUE(seen.contains(descriptors::unknown()));
  EXPECT_FALSE(seen.contains(ErrorDescriptor("unknown", "SDK_UNKNOWN_ERROR", true)));
}

TEST(APIErrorFields, ClassDefaults) {
  const ValidationError v("bad");
  EXPECT_EQ(v.category(), "validation");
  EXPECT_EQ(v.error_code(), "SDK_INVALID_REQUEST");
  EXPECT_FALSE(v.retryable());
  EXPECT_FALSE(v.status_code() || v.error_type() || v.payload() || v.request_id());

  const NotFoundError nf("missing");
  EXPECT_EQ(nf.category(), "unknown");
  EXPECT_EQ(nf.error_code(), "SDK_UNKNOWN_ERROR");
  const NotFoundError nf404("missing", {.status_code = 404});
  EXPECT_EQ(nf404.category(), "unknown");

  const AmbiguousResourceError amb("two");
  EXPECT_EQ(amb.category(), "conflict");
  EXPECT_EQ(amb.error_code(), "SDK_RESOURCE_CONFLICT");
  EXPECT_EQ(dynamic_cast<const ConflictError*>(static_cast<const APIError*>(&amb)), nullptr);
  EXPECT_NE(dynamic_cast<const ZIDError*>(&amb), nullptr);

  const NetworkError net("down");
  EXPECT_EQ(net.category(), "network");
  EXPECT_TRUE(net.retryable());
  EXPECT_EQ(APIError::doc, "Base API exception with canonical taxonomy and rich context.");
  EXPECT_EQ(NetworkError::doc, "Network connectivity failed before receiving an HTTP response.");
  EXPECT_EQ(ZIDError::doc, "Base exception for ZID SDK.");
}

// Every class's documentation line and the descriptor it falls back to
// when no status is given.
TEST(APIErrorFields, EveryClassDocAndDefault) {
  struct Row {
    std::string_view doc, expected_doc;
    const ErrorDescriptor& defaults;
    APIError error;
  };
  const Row rows[] = {
      {APIError::doc, "Base API exception with canonical taxonomy and rich context.", descriptors::unknown(),
       APIError("m")},
      {NetworkError::doc, "Network connectivity failed before receiving an HTTP response.",
       descriptors::network(), NetworkError("m")},
      {AuthenticationError::doc, "Authentication failed.", descriptors::auth(), AuthenticationError("m")},
      {ValidationError::doc, "Validation failed.", descriptors::validation(), ValidationError("m")},
      {ForbiddenError::doc, "Access forbidden.", descriptors::permission(), ForbiddenError("m")},
      {NotFoundError::doc, "Resource not found.", descriptors::unknown(), NotFoundError("m")},
      {ConflictError::doc, "Resource conflict.", descriptors::conflict(), ConflictError("m")},
      {AmbiguousResourceError::doc, "Multiple resources match the query.", descriptors::conflict(),
       AmbiguousResourceError("m")},
      {ServerError::doc, "Server error.", descriptors::server(), ServerError("m")},
      {RateLimitError::doc, "Rate limit exceeded.", descriptors::rate_limit(), RateLimitError("m")},
      {TimeoutError::doc, "Request timeout.", descriptors::timeout(), TimeoutError("m")},
      {AgentTimeoutError::doc, "Agent execution timeout with specific duration information.",
       descriptors::timeout(), AgentTimeoutError(1)},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.doc, row.expected_doc);
    EXPECT_EQ(row.error.category(), row.defaults.category()) << row.doc;
    EXPECT_EQ(row.error.error_code(), row.defaults.error_code()) << row.doc;
    EXPECT_EQ(row.error.retryable(), row.defaults.retryable()) << row.doc;
  }
}

// A message is required; the other fields are named options only, and the
// agent time-out takes none of them.
static_assert(!std::is_default_constructible_v<APIError>);
static_assert(!std::is_constructible_v<ValidationError, std::string, int>);
static_assert(std::is_constructible_v<ValidationError, std::string, APIErrorOptions>);
static_assert(!std::is_constructible_v<AgentTimeoutError, int, std::string, APIErrorOptions>);
static_assert(!std::is_convertible_v<std::string, APIError>);

TEST(APIErrorFields, Precedence) {
  // A given status decides the descriptor, even when the class default differs.
  EXPECT_EQ(ValidationError("x", {.status_code = 418}).category(), "unknown");
  EXPECT_EQ(ServerError("x", {.status_code = 400}).category(), "validation");

  const Json not_retryable = {{"retryable", false}};
  EXPECT_TRUE(ServerError("x", {.status_code = 503}).retryable());
  EXPECT_FALSE(ServerError("x", {.status_code = 503, .payload = not_retryable}).retryable());
  EXPECT_TRUE(ServerError("x", {.status_code = 503, .payload = not_retryable, .retryable = true}).retryable());
  EXPECT_FALSE(ServerError("x", {.status_code = 503, .retryable = false}).retryable());

  for (const Json& hint : {Json{{"retryable", "false"}}, Json{{"retryable", 0}},
                           Json{{"nested", {{"retryable", false}}}}, Json::array({false})}) {
    EXPECT_TRUE(ServerError("x", {.status_code = 503, .payload = hint}).retryable()) << hint.dump();
  }

  const ServerError explicit_fields("x", {.status_code = 500, .error_code = "", .category = ""});
  EXPECT_EQ(explicit_fields.category(), "server");
  EXPECT_EQ(explicit_fields.error_code(), "SDK_SERVER_ERROR");
  const ServerError custom("x", {.error_code = "CUSTOM", .category = "mine"});
  EXPECT_EQ(custom.category(), "mine");
  EXPECT_EQ(custom.error_code(), "CUSTOM");
}

TEST(APIErrorFields, KeepsWhatWasPassedAndTextIsTheMessage) {
  const Json payload = {{"detail", "nope"}};
  const ConflictError e("Resource conflict: name taken",
                        {.status_code = 409, .error_type = "conflict", .payload = payload, .request_id = "req-1"});
  EXPECT_STREQ(e.what(), "Resource conflict: name taken");
  EXPECT_EQ(e.error_type(), "conflict");
  EXPECT_EQ(e.payload(), payload);
  EXPECT_EQ(e.request_id(), "req-1");
}

TEST(AgentTimeout, MessagesAndFields) {
  struct Case {
    AgentTimeoutError error;
    const char* message;
  };
  const Case cases[] = {
      {AgentTimeoutError(30), "Agent execution timed out after 30 seconds"},
      {AgentTimeoutError(30.0), "Agent execution timed out after 30.0 seconds"},
      {AgentTimeoutError(2.5), "Agent execution timed out after 2.5 seconds"},
      {AgentTimeoutError(30.0, "writer"), "Agent execution timed out after 30.0 seconds for agent 'writer'"},
      {AgentTimeoutError(30.0, ""), "Agent execution timed out after 30.0 seconds"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.error.what(), c.message);
    EXPECT_FALSE(c.error.status_code());
    EXPECT_EQ(c.error.category(), "timeout");
    EXPECT_EQ(c.error.error_code(), "SDK_TIMEOUT");
    EXPECT_TRUE(c.error.retryable());
  }
  EXPECT_EQ(cases[3].error.agent_name(), "writer");
  EXPECT_EQ(cases[0].error.timeout_seconds(), Json(30));
  try {
    throw AgentTimeoutError(5);
  } catch (const rovid_uve::TimeoutError& e) {
    EXPECT_EQ(e.type_name(), "AgentTimeoutError");
  }
}

TEST(AgentTimeout, PackageTimeoutIsNotTheGeneralOne) {
  bool caught_general = false;
  try {
    throw rovid_uve::TimeoutError("slow");
  } catch (const base::TimeoutError&) {
    caught_general = true;
  } catch (const rovid_uve::TimeoutError&) {
  }
  EXPECT_FALSE(caught_general);
}

TEST(RequestId, HeaderLookups) {
  const Json blank_then_id = {{"x-request-id", "   "}, {"X-Request-Id", "abc"}};
  EXPECT_EQ(extract_request_id(&blank_then_id), "abc");
  const Json padded = {{"x-request-id", "  id-1 \n"}};
  EXPECT_EQ(extract_request_id(&padded), "id-1");
  const Json numeric = {{"x-request-id", 123}};
  EXPECT_EQ(extract_request_id(&numeric), std::nullopt);
  const Json capitals = {{"X-REQUEST-ID", "abc"}};
  EXPECT_EQ(extract_request_id(&capitals), std::nullopt);
  const Json empty = Json::object();
  EXPECT_EQ(extract_request_id(&empty), std::nullopt);
  EXPECT_EQ(extract_request_id(static_cast<const Json*>(nullptr)), std::nullopt);
  // A case-insensitive look-up answers both names alike.
  const auto insensitive = [](std::string_view name) -> std::optional<Json> {
    std::string lower(name);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "x-request-id") return Json("ci-1");
    return std::nullopt;
  };
  EXPECT_EQ(extract_request_id(insensitive), "ci-1");
  const std::map<std::string, std::string> plain = {{"X-Request-Id", "m-1"}};
  EXPECT_EQ(extract_request_id(&plain), "m-1");
  // Trimming removes Unicode white space too.
  const Json unicode_blanks = {{"x-request-id", "\u3000\u00a0"}, {"X-Request-Id", "\x1c id-2\u2003"}};
  EXPECT_EQ(extract_request_id(&unicode_blanks), "id-2");
}

TEST(RequestId, HeadersWithoutALookUpFail) {
  for (const Json& headers : {Json::array({"x-request-id"}), Json("x-request-id: 1")}) {
    try {
      extract_request_id(&headers);
      ADD_FAILURE() << headers.dump();
    } catch (const base::AttributeError& e) {
      EXPECT_EQ(std::string(e.what()),
                "'" + base::py_type_name(headers) + "' object has no attribute 'get'");
    }
  }
}

TEST(RetryHint, TopLevelBooleanOnly) {
  EXPECT_EQ(coerce_retryable_from_payload(Json{{"retryable", false}}), false);
  EXPECT_EQ(coerce_retryable_from_payload(Json{{"retryable", true}}), true);
  EXPECT_EQ(coerce_retryable_from_payload(Json{{"retryable", "false"}}), std::nullopt);
  EXPECT_EQ(coerce_retryable_from_payload(Json{{"retryable", 0}}), std::nullopt);
  EXPECT_EQ(coerce_retryable_from_payload(Json::array({1})), std::nullopt);
  EXPECT_EQ(coerce_retryable_from_payload(Json{{"error", {{"retryable", true}}}}), std::nullopt);
  EXPECT_EQ(coerce_retryable_from_payload(std::nullopt), std::nullopt);
}

}  // namespace
