// Deciding one request: auto-approval, the callback under a deadline taken
// from the request's expiry time, or rejection; nothing the callback does
// escapes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>

#include "base/datetime.hpp"
#include "base/errors.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/hitl/remote_fixture.hpp"

namespace zid_test {
namespace {

using base::Json;
using rovid_uve::HITLCallback;
using rovid_uve::HITLDecision;
using rovid_uve::HITLRequest;
using rovid_uve::HITLResponse;
using rovid_uve::RemoteHITLHandler;
using ::testing::ElementsAre;
namespace lg = base::logging;

// An ISO timestamp `seconds` from now, written with "+00:00" or with "Z".
std::string in_seconds(double seconds, bool zulu = false) {
  const auto at = base::DateTime::now_utc() + base::DateTime::Micros(static_cast<long long>(seconds * 1e6));
  std::string text = at.isoformat();
  if (zulu) text.replace(text.size() - 6, 6, "Z");
  return text;
}

using DecisionTest = RemoteHandlerTest;

TEST_F(DecisionTest, AutoApprovalNeverCallsTheCallback) {
  std::atomic<int> calls = 0;
  RemoteHITLHandler handler(client_, {.callback = [&](const HITLRequest&) {
                                        ++calls;
                                        return HITLResponse{HITLDecision::REJECTED};
                                      },
                                      .auto_approve = true});
  EXPECT_EQ(Access::get_decision(handler, make_request("r1")), (HITLResponse{HITLDecision::APPROVED, "auto-approved"}));
  EXPECT_EQ(calls, 0);
  EXPECT_THAT(at_level(log_, lg::INFO), ElementsAre("Auto-approving HITL request r1"));
}

TEST_F(DecisionTest, WithoutAnyMechanismTheRequestIsRejected) {
  RemoteHITLHandler handler(client_, {.auto_approve = false});
  log_.clear();
  EXPECT_EQ(Access::get_decision(handler, make_request("r1")),
            (HITLResponse{HITLDecision::REJECTED, "No approval handler configured"}));
  EXPECT_THAT(at_level(log_, lg::WARNING), ElementsAre("No approval mechanism, rejecting r1"));
}

TEST_F(DecisionTest, CallbackTimeOutIsFourFifthsOfTheTimeLeftAndAtLeastFive) {
  RemoteHITLHandler handler(client_, {.auto_approve = false});
  struct Case {
    std::string timeout_at;
    Json timeout_seconds;
    long long expected;
  };
  const std::vector<Case> cases = {
      {in_seconds(100.5), 180, 80},        {in_seconds(100.5, true), 180, 80}, {in_seconds(10.95), 180, 8},
      {in_seconds(6.5), 180, 5},           {in_seconds(-30), 180, 5},          {in_seconds(-30, true), 3, 5},
      {in_seconds(1e6), 180, 799999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Access::compute_callback_timeout(handler, make_request("r1", c.timeout_seconds, c.timeout_at)), c.expected)
        << c.timeout_at;
  }
  EXPECT_TRUE(at_level(log_, lg::DEBUG).empty());
}

TEST_F(DecisionTest, AnUnusableDeadlineFallsBackToTheRequestsSeconds) {
  RemoteHITLHandler handler(client_, {.auto_approve = false});
  struct Case {
    std::string timeout_at;
    Json timeout_seconds;
    long long expected;
  };
  const std::vector<Case> cases = {
      {"2030-01-01T00:00:00", 180, 144},  // no zone: cannot be compared with now
      {"", 180, 144},
      {"next tuesday", 180, 144},
      {"", 3, 5},
      {"", 5, 5},
      {"", 100.9, 80},
  };
  for (const auto& c : cases) {
    log_.clear();
    EXPECT_EQ(Access::compute_callback_timeout(handler, make_request("r1", c.timeout_seconds, c.timeout_at)),
              c.expected);
    const auto debug = at_level(log_, lg::DEBUG);
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_THAT(debug[0], ::testing::StartsWith("Failed to parse timeout_at '" + c.timeout_at + "': "));
    EXPECT_THAT(debug[0], ::testing::EndsWith(", using fallback timeout of " + std::to_string(c.expected) + "s"));
  }
  EXPECT_THROW(Access::compute_callback_timeout(handler, make_request("r1", "soon")), base::TypeError);
}

TEST_F(DecisionTest, WhatTheCallbackDoesBecomesTheAnswer) {
  struct Case {
    const char* name;
    HITLCallback callback;
    HITLResponse expected;
    int log_level;
    std::string log_line;
  };
  const std::string long_message(250, 'x');
  const std::vector<Case> cases = {
      {"response", [](const HITLRequest&) { return HITLResponse{HITLDecision::APPROVED, "fine"}; },
       {HITLDecision::APPROVED, "fine"}, lg::INFO, "HITL callback returned HITLDecision.APPROVED for r1"},
      {"skip", [](const HITLRequest&) { return HITLResponse{HITLDecision::SKIPPED}; },
       {HITLDecision::SKIPPED, std::nullopt}, lg::INFO, "HITL callback returned HITLDecision.SKIPPED for r1"},
      {"nothing", [](const HITLRequest&) {},
       {HITLDecision::REJECTED, "Callback error: Callback returned None instead of HITLResponse"}, lg::ERROR,
       "HITL callback failed for r1: Callback returned None instead of HITLResponse"},
      {"mapping", [](const HITLRequest&) { return Json{{"decision", "approved"}}; },
       {HITLDecision::REJECTED, "Callback returned invalid response type"}, lg::ERROR,
       "HITL callback returned invalid type <class 'dict'> for r1, expected HITLResponse"},
      {"long error", [&](const HITLRequest&) -> HITLResponse { throw base::ValueError(long_message); },
       {HITLDecision::REJECTED, "Callback error: " + std::string(100, 'x')}, lg::ERROR,
       "HITL callback failed for r1: " + long_message},
      {"own time-out", [](const HITLRequest&) -> HITLResponse { throw base::TimeoutError("too slow"); },
       {HITLDecision::REJECTED, "Callback timeout"}, lg::ERROR,
       "HITL callback timeout (144s) for request r1 (tool: search)"},
      {"API time-out", [](const HITLRequest&) -> HITLResponse { throw rovid_uve::TimeoutError("gateway"); },
       {HITLDecision::REJECTED, "Callback error: gateway"}, lg::ERROR, "HITL callback failed for r1: gateway"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteHITLHandler handler(client_, {.callback = c.callback, .auto_approve = false});
    log_.clear();
    EXPECT_EQ(Access::get_decision(handler, make_request("r1")), c.expected);
    EXPECT_THAT(at_level(log_, c.log_level), ElementsAre(c.log_line));
  }
}

TEST_F(DecisionTest, EveryRequestIsDecidedByTheOneCallbackObject) {
  // A callback keeping state sees every request (its runs share it).
  RemoteHITLHandler handler(client_, {.callback = [seen = 0](const HITLRequest&) mutable {
                                        ++seen;
                                        return HITLResponse{HITLDecision::APPROVED, std::to_string(seen)};
                                      },
                                      .auto_approve = false});
  EXPECT_EQ(Access::get_decision(handler, make_request("r1")).operator_input, "1");
  EXPECT_EQ(Access::get_decision(handler, make_request("r2")).operator_input, "2");
}

TEST_F(DecisionTest, ATimeOutThatCannotBeComputedIsACallbackError) {
  std::atomic<int> calls = 0;
  RemoteHITLHandler handler(client_, {.callback = [&](const HITLRequest&) {
                                        ++calls;
                                        return HITLResponse{HITLDecision::APPROVED};
                                      },
                                      .auto_approve = false});
  const auto answer = Access::get_decision(handler, make_request("r1", nullptr));
  EXPECT_EQ(answer, (HITLResponse{HITLDecision::REJECTED,
                                  "Callback error: unsupported operand type(s) for *: 'NoneType' and 'float'"}));
  EXPECT_EQ(calls, 0);
}

TEST_F(DecisionTest, AnOverrunningCallbackIsAnsweredAtItsDeadlineAndLeftRunning) {
  std::latch release(1);
  std::atomic<bool> returned = false;
  RemoteHITLHandler handler(client_, {.callback = [&](const HITLRequest&) {
                                        release.wait();
                                        returned = true;
                                        return HITLResponse{HITLDecision::APPROVED, "late"};
                                      },
                                      .auto_approve = false});
  const auto started = std::chrono::steady_clock::now();
  const auto answer = Access::get_decision(handler, make_request("r1", 180, in_seconds(-1)));  // 5 s
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(answer, (HITLResponse{HITLDecision::REJECTED, "Callback timeout"}));
  EXPECT_GE(took, 5.0);
  EXPECT_LT(took, 5.5);
  EXPECT_THAT(at_level(log_, lg::WARNING), ElementsAre("Callback timeout after 5s for r1"));
  EXPECT_THAT(at_level(log_, lg::ERROR), ElementsAre("HITL callback timeout (5s) for request r1 (tool: search)"));
  EXPECT_FALSE(returned);
  EXPECT_EQ(Access::kept_callback_runs(handler), 1u);  // still running, kept to be joined
  release.count_down();
}

TEST_F(DecisionTest, TheDeadlineStepFailsWithATimeOutErrorThatIsNotTheAPIOne) {
  std::latch release(1);
  RemoteHITLHandler handler(client_, {.callback = [&](const HITLRequest&) {
                                        release.wait();
                                        return HITLResponse{HITLDecision::APPROVED};
                                      },
                                      .auto_approve = false});
  try {
    Access::run_callback_with_timeout(handler, make_request("r1"), 1);
    FAIL() << "no time-out";
  } catch (const rovid_uve::APIError&) {
    FAIL() << "an API error";
  } catch (const base::TimeoutError& error) {
    EXPECT_STREQ(error.what(), "Callback exceeded 1s");
  }
  release.count_down();
}

TEST_F(DecisionTest, AStoppableCallbackIsAskedToStopWhenTheHandlerGoes) {
  std::atomic<bool> saw_stop = false;
  {
    RemoteHITLHandler handler(client_, {.callback = [&](const HITLRequest&, std::stop_token stop) {
                                          while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                          saw_stop = true;
                                          return HITLResponse{HITLDecision::APPROVED};
                                        },
                                        .auto_approve = false});
    EXPECT_THROW(Access::run_callback_with_timeout(handler, make_request("r1"), 1), base::TimeoutError);
    EXPECT_FALSE(saw_stop);
  }
  EXPECT_TRUE(saw_stop);  // the destructor asked, and joined the thread
}

}  // namespace
}  // namespace zid_test
