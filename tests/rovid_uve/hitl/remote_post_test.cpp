// Posting one decision: the body, the handler's own attempts around the
// transport's, the classification of failures, and the constructor's state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/hitl/remote_fixture.hpp"

namespace zid_test {
namespace {

using base::Json;
using rovid_uve::HITLDecision;
using rovid_uve::HITLResponse;
using rovid_uve::RemoteHITLHandler;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace lg = base::logging;

constexpr const char* kPath = "/agents/hitl/decision";

using PostTest = RemoteHandlerTest;

TEST_F(PostTest, DecisionBodiesKeepKeyOrderAndLeaveOutEmptyOperatorInput) {
  struct Case {
    HITLResponse response;
    const char* body;
  };
  const Case cases[] = {
      {{HITLDecision::REJECTED, "too risky"}, R"({"request_id": "r-1", "decision": "rejected", "operator_input": "too risky"})"},
      {{HITLDecision::REJECTED, std::nullopt}, R"({"request_id": "r-1", "decision": "rejected"})"},
      {{HITLDecision::REJECTED, ""}, R"({"request_id": "r-1", "decision": "rejected"})"},
      {{HITLDecision::APPROVED, "ok"}, R"({"request_id": "r-1", "decision": "approved", "operator_input": "ok"})"},
      {{HITLDecision::SKIPPED, std::nullopt}, R"({"request_id": "r-1", "decision": "skipped"})"},
  };
  server_.on("POST", kPath, ok());
  RemoteHITLHandler handler(client_, {.auto_approve = true});
  for (const auto& c : cases) {
    Access::post_decision_with_retry(handler, "r-1", c.response);
    EXPECT_EQ(server_.last_request().body, c.body);
    EXPECT_EQ(base::dumps(Access::build_decision_payload(handler, "r-1", c.response)), c.body);
  }
  EXPECT_EQ(server_.request_count(), std::size(cases));
  EXPECT_THAT(at_level(log_, lg::INFO).back(), "HITL decision posted successfully for r-1 (attempt 1/3)");
  EXPECT_THAT(at_level(log_, lg::DEBUG).back(), "Response: {'status': 'ok'}");
}

TEST_F(PostTest, ServerErrorsAreTriedAgainOneThenTwoSecondsLater) {
  // Each attempt of the handler is one request of the transport, which
  // itself tries a 503 four times (waiting 0.5, 1 and 2 seconds).
  server_.on("POST", kPath, concat(times(8, fail(503)), {ok()}));
  RemoteHITLHandler handler(client_, {.auto_approve = true});
  Access::post_decision_with_retry(handler, "r-1", {HITLDecision::APPROVED, std::nullopt});
  EXPECT_EQ(server_.request_count(), 9u);
  EXPECT_THAT(waits(), ElementsAre(0.5, 1, 2, /*handler*/ 1, 0.5, 1, 2, /*handler*/ 2));
  const auto warnings = at_level(log_, lg::WARNING);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_THAT(warnings[0], ::testing::StartsWith("Server error 503 (attempt 1/3): "));
  EXPECT_THAT(warnings[1], ::testing::StartsWith("Server error 503 (attempt 2/3): "));
  EXPECT_EQ(at_level(log_, lg::INFO).back(), "HITL decision posted successfully for r-1 (attempt 3/3)");
}

TEST_F(PostTest, ExhaustedAttemptsRaiseTheLastError) {
  server_.on("POST", kPath, concat(concat(times(4, fail(502, "first")), times(4, fail(502, "second"))),
                                   times(4, fail(502, "third"))));
  RemoteHITLHandler handler(client_, {.auto_approve = true});
  std::string raised;
  try {
    Access::post_decision_with_retry(handler, "r-1", {HITLDecision::APPROVED, std::nullopt});
    FAIL() << "no error";
  } catch (const rovid_uve::ServerError& error) {
    raised = error.what();
    EXPECT_EQ(error.status_code(), 502);
  }
  EXPECT_THAT(raised, HasSubstr("third"));
  EXPECT_EQ(server_.request_count(), 12u);
  EXPECT_THAT(waits(), ElementsAre(0.5, 1, 2, 1, 0.5, 1, 2, 2, 0.5, 1, 2));  // none after the third attempt
  EXPECT_EQ(at_level(log_, lg::ERROR).back(), "Failed to post HITL decision for r-1 after 3 attempts: " + raised);
}

TEST_F(PostTest, AlreadyResolvedCountsAsPosted) {
  for (int status : {409, 404}) {
    server_.clear_requests();
    clock_->sleeps.clear();
    log_.clear();
    server_.on("POST", kPath, concat(times(4, fail(500)), {fail(status)}));
    RemoteHITLHandler handler(client_, {.auto_approve = true});
    EXPECT_NO_THROW(Access::post_decision_with_retry(handler, "r-1", {HITLDecision::APPROVED, std::nullopt}));
    EXPECT_EQ(server_.request_count(), 5u);
    EXPECT_THAT(waits(), ElementsAre(0.5, 1, 2, 1));
    EXPECT_EQ(at_level(log_, lg::INFO).back(), "Request already resolved (" + std::to_string(status) + ") for r-1");
  }
}

TEST_F(PostTest, ClientErrorsAndUnexpectedStatusesAreRaisedAtOnce) {
  struct Case {
    int status;
    std::string warning_prefix;
  };
  const std::vector<Case> cases = {
      {400, "Non-retryable error 400 for r-1: "}, {401, "Non-retryable error 401 for r-1: "},
      {403, "Non-retryable error 403 for r-1: "}, {422, "Non-retryable error 422 for r-1: "},
      {501, "Unexpected status 501, not retrying"}, {505, "Unexpected status 505, not retrying"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    server_.clear_requests();
    log_.clear();
    server_.on("POST", kPath, std::vector<Reply>{fail(c.status), ok()});
    RemoteHITLHandler handler(client_, {.auto_approve = true});
    try {
      Access::post_decision_with_retry(handler, "r-1", {HITLDecision::APPROVED, std::nullopt});
      ADD_FAILURE() << "no error";
    } catch (const rovid_uve::APIError& error) {
      EXPECT_EQ(error.status_code(), c.status);
      const auto warnings = at_level(log_, lg::WARNING);
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_THAT(warnings[0], ::testing::StartsWith(c.warning_prefix));
      if (c.status < 500) {
        EXPECT_EQ(warnings[0], c.warning_prefix + error.what());
      }
    }
    EXPECT_EQ(server_.request_count(), 1u);
    EXPECT_TRUE(at_level(log_, lg::ERROR).empty());
  }
  EXPECT_TRUE(waits().empty());
}

TEST_F(PostTest, NoAnswerAtAllIsRaisedAfterOneAttemptAsStatusZero) {
  RestClient nowhere{{.api_url = "http://127.0.0.1:1", .api_key = "k", .load_env = false, .timing = fake_timing(clock_)}};
  RemoteHITLHandler handler(nowhere, {.auto_approve = true});
  EXPECT_THROW(Access::post_decision_with_retry(handler, "r-1", {HITLDecision::APPROVED, std::nullopt}),
               rovid_uve::NetworkError);
  EXPECT_THAT(at_level(log_, lg::WARNING), ElementsAre("Unexpected status 0, not retrying"));
  EXPECT_TRUE(at_level(log_, lg::ERROR).empty());
}

TEST_F(PostTest, OneAttemptNeverWaits) {
  server_.on("POST", kPath, times(4, fail(503)));
  RemoteHITLHandler handler(client_, {.auto_approve = true, .max_retries = 1});
  EXPECT_THROW(Access::post_decision_with_retry(handler, "r-1", {HITLDecision::APPROVED, std::nullopt}),
               rovid_uve::ServerError);
  EXPECT_EQ(server_.request_count(), 4u);  // the transport's own tries
  EXPECT_THAT(waits(), ElementsAre(0.5, 1, 2));
}

TEST_F(PostTest, NoAttemptAtAllFailsAfterTheExhaustionLine) {
  RemoteHITLHandler handler(client_, {.auto_approve = true, .max_retries = 0});
  EXPECT_THROW(Access::post_decision_with_retry(handler, "r-1", {HITLDecision::APPROVED, std::nullopt}),
               base::RuntimeError);
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_THAT(at_level(log_, lg::ERROR), ElementsAre("Failed to post HITL decision for r-1 after 0 attempts: None"));
}

TEST_F(PostTest, AutoApprovalComesFromTheEnvironmentOnlyWhenNotGiven) {
  struct Case {
    std::optional<std::string> env;
    std::optional<bool> given;
    bool expected;
  };
  const Case cases[] = {
      {"TRUE", std::nullopt, true}, {"True", std::nullopt, true},  {"true", std::nullopt, true},
      {"1", std::nullopt, false},   {"yes", std::nullopt, false},  {" true", std::nullopt, false},
      {"true ", std::nullopt, false}, {std::nullopt, std::nullopt, false}, {"true", false, false},
      {std::nullopt, true, true},
  };
  for (const auto& c : cases) {
    base::env::ScopedVar env("VIRAV_HITL_AUTO_APPROVE", c.env);
    RemoteHITLHandler handler(client_, {.callback = [](const rovid_uve::HITLRequest&) {
                                          return HITLResponse{HITLDecision::SKIPPED};
                                        },
                                        .auto_approve = c.given});
    EXPECT_EQ(handler.auto_approve(), c.expected) << c.env.value_or("<unset>");
  }
  // Read once: a later change does not reach an existing handler.
  base::env::ScopedVar env("VIRAV_HITL_AUTO_APPROVE", "true");
  RemoteHITLHandler handler(client_, {});
  base::env::set("VIRAV_HITL_AUTO_APPROVE", "false");
  EXPECT_TRUE(handler.auto_approve());
}

TEST_F(PostTest, NoCallbackAndNoAutoApprovalWarnsOnce) {
  RemoteHITLHandler handler(client_, {});
  EXPECT_THAT(at_level(log_, lg::WARNING),
              ElementsAre("RemoteHITLHandler: No callback provided and auto_approve=False. HITL requests will be "
                          "rejected. Set VIRAV_HITL_AUTO_APPROVE=true or provide a callback."));
  EXPECT_EQ(handler.max_retries(), 3);
  log_.clear();
  RemoteHITLHandler with_callback(client_, {.callback = [](const rovid_uve::HITLRequest&) {}});
  RemoteHITLHandler auto_on(client_, {.auto_approve = true});
  EXPECT_TRUE(at_level(log_, lg::WARNING).empty());
}

}  // namespace
}  // namespace zid_test
