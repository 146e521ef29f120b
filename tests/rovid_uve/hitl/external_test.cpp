// The external waiter handler: PENDING at once, the waiter's answer settled
// through the runtime's approval manager, and every odd answer or failure
// kept away from the runtime.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "rovid_uve/hitl/detail/external_internal.hpp"
#include "rovid_uve/hitl/scripted_runtime.hpp"
#include "support/loopback_server.hpp"

namespace zid_test {
namespace {

using base::Json;
using rovid_uve::ExternalWaiterPromptHandler;
using rovid_uve::HITLWaiter;
using Outcome = ScriptedApprovalManager::Outcome;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ExternalWaiterWithoutRuntime, ConstructionFailsWithTheInstallHint) {
  rovid_uve::testing::reset_hitl_package();
  rovid_uve::zid_runtime::ScopedRuntime empty;
  try {
    ExternalWaiterPromptHandler handler(HITLWaiter([](const std::string&, int, std::stop_token) { return Json(); }));
    FAIL() << "constructed";
  } catch (const base::ImportError& error) {
    EXPECT_STREQ(error.what(), "zuz_iradaz is required for local HITL. Install with: pip install 'rovid-uve[local]'");
    EXPECT_TRUE(error.cause());
  }
}

class ExternalWaiterTest : public ::testing::Test {
 protected:
  ScriptedRuntime runtime_;
  std::shared_ptr<ScriptedApprovalManager> manager_ = std::make_shared<ScriptedApprovalManager>();
  ScriptedRequest request_;
  base::logging::Capture log_{"rovid_uve.hitl.external", base::logging::DEBUG};
};

TEST_F(ExternalWaiterTest, AnEmptyWaiterIsRefusedAfterTheBaseIsBuilt) {
  try {
    ExternalWaiterPromptHandler handler{HITLWaiter()};
    FAIL() << "constructed";
  } catch (const base::TypeError& error) {
    EXPECT_STREQ(error.what(), "hitl_waiter must be callable as await waiter(request_id, timeout_seconds)");
  }
  EXPECT_EQ(runtime_.base->constructed, 1);
}

TEST_F(ExternalWaiterTest, PendingIsAnsweredAtOnceEvenWhenTheWaiterNeverAnswers) {
  std::atomic<bool> stopped = false;
  const auto started = std::chrono::steady_clock::now();
  {
    ExternalWaiterPromptHandler handler([&](const std::string&, int, std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      stopped = true;
      return Json();
    });
    const auto symbol = handler.prompt_for_decision(request_, 30);
    const auto& pending = decision_of(symbol);
    EXPECT_EQ(pending.kind(), "PENDING");
    EXPECT_EQ(pending.request_id, "req-1");
    EXPECT_EQ(pending.operator_input, "PENDING");
  }
  EXPECT_TRUE(stopped);  // the handler stopped and joined its waiter
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST_F(ExternalWaiterTest, TheWaitersAnswerSettlesThePendingRequest) {
  std::vector<std::pair<std::string, int>> calls;
  ExternalWaiterPromptHandler handler([&](const std::string& id, int timeout) {
    calls.emplace_back(id, timeout);
    return Json{{"request_id", id}, {"decision", " Rejected "}, {"operator_input", "not now"}};
  });
  handler.attach_manager(manager_);
  EXPECT_EQ(manager_->request_approval(handler, request_, 45), (Outcome{"rejected", "not now"}));
  EXPECT_THAT(calls, ElementsAre(std::pair<std::string, int>{"req-1", 45}));
}

TEST_F(ExternalWaiterTest, AnswersOfAnyShapeAreNormalised) {
  struct Case {
    const char* name;
    Json answer;
    std::pair<std::string, std::optional<std::string>> expected;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"capitals and blanks", Json{{"request_id", "r1"}, {"decision", " APPROVED "}}, {"approved", std::nullopt}, {}},
      {"with input", Json{{"request_id", "r1"}, {"decision", "skipped"}, {"operator_input", "later"}}, {"skipped", "later"}, {}},
      {"input not text", Json{{"request_id", "r1"}, {"decision", "approved"}, {"operator_input", 7}}, {"approved", std::nullopt}, {}},
      {"unsupported", Json{{"request_id", "r1"}, {"decision", "approve"}}, {"skipped", std::nullopt},
       {"Unsupported HITL waiter decision 'approve'; defaulting to skipped"}},
      {"no id", Json{{"decision", "approved"}, {"operator_input", "x"}}, {"skipped", std::nullopt},
       {"HITL waiter response for request r1 has mismatched request_id None; defaulting to skipped"}},
      {"other id", Json{{"request_id", "r2"}, {"decision", "approved"}, {"operator_input", "x"}}, {"skipped", std::nullopt},
       {"HITL waiter response for request r1 has mismatched request_id 'r2'; defaulting to skipped"}},
      {"decision a number", Json{{"request_id", "r1"}, {"decision", 1}}, {"skipped", std::nullopt}, {}},
      {"a list", Json::array({"r1", "approved"}), {"skipped", std::nullopt}, {}},
      {"nothing", Json(), {"skipped", std::nullopt}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    EXPECT_EQ(rovid_uve::detail::normalize_waiter_result("r1", c.answer), c.expected);
    EXPECT_EQ(log_.messages(), c.warnings);
  }
}

TEST_F(ExternalWaiterTest, WaiterFailuresLeaveTheRequestPending) {
  for (bool timeout : {true, false}) {
    log_.clear();
    ExternalWaiterPromptHandler handler([&](const std::string&, int) -> Json {
      if (timeout) throw base::TimeoutError("waited too long");
      throw base::RuntimeError("boom");
    });
    handler.attach_manager(manager_);
    EXPECT_EQ(manager_->request_approval(handler, request_, 30, 0.3), std::nullopt);
    if (timeout) {
      EXPECT_THAT(log_.messages(), IsEmpty());
    } else {
      EXPECT_THAT(log_.messages(), ElementsAre("HITL waiter failed for request req-1: boom"));
    }
  }
}

TEST_F(ExternalWaiterTest, TheManagerIsTakenWhenTheWaiterAnswers) {
  Gate answer;
  ExternalWaiterPromptHandler handler([&](const std::string& id, int) {
    answer.wait(5);
    return Json{{"request_id", id}, {"decision", "approved"}};
  });
  // No manager yet: the answer goes nowhere.
  {
    ExternalWaiterPromptHandler unattached([&](const std::string& id, int) { return Json{{"request_id", id}, {"decision", "approved"}}; });
    manager_->expect_pending("req-1");
    unattached.prompt_for_decision(request_, 30);
  }
  EXPECT_EQ(manager_->resolved("req-1"), std::nullopt);

  // A manager attached while the waiter is pending is used.
  std::optional<Outcome> outcome;
  std::thread runtime([&] {
    request_.id = "req-2";
    outcome = manager_->request_approval(handler, request_, 30);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  handler.attach_manager(manager_);
  answer.open();
  runtime.join();
  EXPECT_EQ(outcome, (Outcome{"approved", std::nullopt}));
}

TEST_F(ExternalWaiterTest, ALateDecisionIsLoggedAndIgnored) {
  ExternalWaiterPromptHandler handler([&](const std::string& id, int) { return Json{{"request_id", id}, {"decision", "approved"}}; });
  handler.attach_manager(manager_);
  handler.prompt_for_decision(request_, 30);  // the manager does not wait for it
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (log_.messages().empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_THAT(log_.messages(),
              ElementsAre("Late HITL waiter decision ignored for request req-1: Request req-1 is not pending"));
}

}  // namespace
}  // namespace zid_test
