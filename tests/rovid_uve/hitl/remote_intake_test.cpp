// Pending approval events: parsing, one named decision thread each, pruning
// of finished threads, the fallback rejection and the alerting hook, and
// draining within a time budget.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/hitl/remote_fixture.hpp"
#include "support/wait_until.hpp"

namespace zid_test {
namespace {

using base::Json;
using rovid_uve::HITLDecision;
using rovid_uve::HITLRequest;
using rovid_uve::HITLResponse;
using rovid_uve::RemoteHITLHandler;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace lg = base::logging;

constexpr const char* kPath = "/agents/hitl/decision";

std::vector<std::string> names(const RemoteHITLHandler& handler) {
  std::vector<std::string> out;
  for (const auto& t : Access::active_threads(handler)) out.push_back(t.name);
  return out;
}

bool all_finished(const RemoteHITLHandler& handler) {
  for (const auto& t : Access::active_threads(handler)) {
    if (t.alive) return false;
  }
  return true;
}

class IntakeTest : public RemoteHandlerTest {
 protected:
  IntakeTest() { server_.on("POST", kPath, ok()); }
  // Decides "run-..." requests only once released, everything else at once.
  rovid_uve::HITLCallback gated() {
    return [this](const HITLRequest& r, std::stop_token stop) {
      if (r.request_id.starts_with("run-")) wait_for_release(stop);
      return HITLResponse{HITLDecision::APPROVED};
    };
  }
  ~IntakeTest() override { release_.open(); }
  // Until released, or until the handler asks its callbacks to stop.
  void wait_for_release(const std::stop_token& stop) {
    while (!release_.wait(0.01) && !stop.stop_requested()) {
    }
  }
  Gate release_;
};

TEST_F(IntakeTest, MalformedEventsAreLoggedAndDropped) {
  RemoteHITLHandler handler(client_, {.auto_approve = true});
  const Json events[] = {
      Json::object(),
      Json{{"metadata", {{"hitl", {{"required", true}}}}}},
      Json{{"metadata", {{"hitl", {{"request_id", ""}}}}}},
      Json{{"metadata", {{"hitl", {{"request_id", nullptr}}}}}},
      Json{{"metadata", {{"hitl", {{"request_id", 0}}}}}},
      Json{{"metadata", {{"hitl", {{"request_id", false}}}}}},
  };
  for (const auto& event : events) {
    log_.clear();
    handler.handle_hitl_event(event);
    EXPECT_THAT(at_level(log_, lg::ERROR), ElementsAre("Invalid HITL event structure: Missing request_id in HITL metadata"));
    EXPECT_THAT(at_level(log_, lg::DEBUG), ElementsAre("Event data: " + base::py_str(event)));
  }
  EXPECT_THAT(names(handler), IsEmpty());
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(IntakeTest, MembersThatAreNoObjectsFailTheCaller) {
  RemoteHITLHandler handler(client_, {.auto_approve = true});
  Json event = pending_event("r1");
  event["metadata"]["tool_info"] = "search";
  EXPECT_THROW(handler.handle_hitl_event(event), base::AttributeError);
  EXPECT_THROW(handler.handle_hitl_event(Json{{"metadata", nullptr}}), base::AttributeError);
  EXPECT_THAT(names(handler), IsEmpty());
}

TEST_F(IntakeTest, RequestsAreFilledFromTheEventWithDefaults) {
  RemoteHITLHandler handler(client_, {.auto_approve = true});
  const Json bare{{"metadata", {{"hitl", {{"request_id", "r1"}}}}}};
  EXPECT_EQ(Access::parse_hitl_request(handler, bare),
            HITLRequest("r1", "unknown", Json::object(), "", 180, Json{{"request_id", "r1"}}, Json::object()));
  const Json full = pending_event("r2", "delete", Json{{"timeout_at", "2030-01-01T00:00:00Z"}, {"timeout_seconds", 60}});
  const HITLRequest request = Access::parse_hitl_request(handler, full);
  EXPECT_EQ(request.tool_name, "delete");
  EXPECT_EQ(request.tool_args, (Json{{"q", "x"}}));
  EXPECT_EQ(request.timeout_at, "2030-01-01T00:00:00Z");
  EXPECT_EQ(request.timeout_seconds, 60);
  EXPECT_EQ(request.hitl_metadata, full["metadata"]["hitl"]);
  EXPECT_EQ(request.tool_metadata, full["metadata"]["tool_info"]);
  // A number as request id is kept in its text form.
  EXPECT_EQ(Access::parse_hitl_request(handler, Json{{"metadata", {{"hitl", {{"request_id", 42}}}}}}).request_id, "42");
}

TEST_F(IntakeTest, DecisionThreadsAreNamedAfterTheRequest) {
  RemoteHITLHandler handler(client_, {.callback = gated(), .auto_approve = false});
  handler.handle_hitl_event(pending_event("run-5678abcd"));
  handler.handle_hitl_event(pending_event("abc"));
  handler.handle_hitl_event(pending_event("run-éèêëàâ"));
  EXPECT_THAT(names(handler), ElementsAre("hitl-run-5678", "hitl-abc", "hitl-run-éèêë"));

  // The system knows the running ones by that name too, cut to its 15 bytes
  // at a character boundary (a callback thread started by one inherits it).
  std::vector<std::string> system_names;
  auto read_names = [&] {
    system_names.clear();
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name.starts_with("hitl-")) system_names.push_back(name);
    }
    return std::count(system_names.begin(), system_names.end(), "hitl-run-5678") &&
           std::count(system_names.begin(), system_names.end(), "hitl-run-éèê");
  };
  wait_until(read_names);
  EXPECT_THAT(system_names, ::testing::IsSupersetOf({"hitl-run-5678", "hitl-run-éèê"}));
}

TEST_F(IntakeTest, FinishedThreadsArePrunedOnlyAboveTen) {
  RemoteHITLHandler handler(client_, {.callback = gated(), .auto_approve = false});
  for (int i = 0; i < 9; ++i) handler.handle_hitl_event(pending_event("done-" + std::to_string(i)));
  ASSERT_TRUE(wait_until([&] { return all_finished(handler); }));
  handler.handle_hitl_event(pending_event("run-a"));
  EXPECT_EQ(names(handler).size(), 10u);  // ten: nothing pruned
  handler.handle_hitl_event(pending_event("run-b"));
  EXPECT_THAT(names(handler), ElementsAre("hitl-run-a", "hitl-run-b"));
}

TEST_F(IntakeTest, RunningThreadsAreNeverPruned) {
  RemoteHITLHandler handler(client_, {.callback = gated(), .auto_approve = false});
  for (int i = 0; i < 12; ++i) handler.handle_hitl_event(pending_event("run-" + std::to_string(i)));
  EXPECT_EQ(names(handler).size(), 12u);
}

TEST_F(IntakeTest, TheSameEventTwiceIsDecidedAndPostedTwice) {
  RemoteHITLHandler handler(client_, {.auto_approve = true});
  handler.handle_hitl_event(pending_event("r1"));
  handler.handle_hitl_event(pending_event("r1"));
  handler.wait_for_pending_decisions(5);
  ASSERT_EQ(server_.request_count(), 2u);
  for (const auto& request : server_.requests()) {
    EXPECT_EQ(request.body, R"({"request_id": "r1", "decision": "approved", "operator_input": "auto-approved"})");
  }
  EXPECT_THAT(names(handler), IsEmpty());
}

TEST_F(IntakeTest, AClientErrorEndsTheRequestWithoutFallback) {
  server_.on("POST", kPath, fail(403, "forbidden"));
  std::atomic<int> alerts = 0;
  RemoteHITLHandler handler(client_, {.auto_approve = true,
                                      .on_unrecoverable_error = [&](const std::string&, const std::exception&) { ++alerts; }});
  handler.handle_hitl_event(pending_event("r1"));
  handler.wait_for_pending_decisions(5);
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(alerts, 0);
  const auto warnings = at_level(log_, lg::WARNING);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_THAT(warnings[1], ::testing::StartsWith("Non-retryable HITL decision error for r1: "));
}

TEST_F(IntakeTest, AFailedPostIsFollowedByAFallbackRejection) {
  server_.on("POST", kPath, concat(times(12, fail(500, std::string(150, 'e'))), {ok()}));
  RemoteHITLHandler handler(client_, {.auto_approve = true});
  handler.handle_hitl_event(pending_event("r1"));
  handler.wait_for_pending_decisions(5);
  ASSERT_EQ(server_.request_count(), 13u);
  const auto errors = at_level(log_, lg::ERROR);
  ASSERT_EQ(errors.size(), 2u);  // the exhaustion line, then the processing failure
  const std::string prefix = "HITL processing failed for r1: ";
  ASSERT_THAT(errors[1], ::testing::StartsWith(prefix));
  const std::string failure = errors[1].substr(prefix.size());
  ASSERT_GT(failure.size(), 100u);
  EXPECT_EQ(server_.last_request().body,
            base::dumps(Json{{"request_id", "r1"}, {"decision", "rejected"}, {"operator_input", "Error: " + failure.substr(0, 100)}}));
}

TEST_F(IntakeTest, WhenTheFallbackFailsTooTheHookIsTold) {
  server_.on("POST", kPath, fail(500, "down"));
  std::vector<std::string> alerts;
  std::mutex mutex;
  RemoteHITLHandler handler(client_, {.auto_approve = true,
                                      .on_unrecoverable_error = [&](const std::string& id, const std::exception& error) {
                                        std::lock_guard lock(mutex);
                                        alerts.push_back(id + " | " + dynamic_cast<const rovid_uve::ServerError&>(error).what());
                                        throw base::RuntimeError("pager down");
                                      }});
  handler.handle_hitl_event(pending_event("r1"));
  handler.wait_for_pending_decisions(5);
  EXPECT_EQ(server_.request_count(), 24u);  // two posts of three attempts of four tries
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_THAT(alerts[0], ::testing::StartsWith("r1 | "));
  const auto errors = at_level(log_, lg::ERROR);
  ASSERT_GE(errors.size(), 2u);
  EXPECT_THAT(errors[errors.size() - 2], ::testing::StartsWith("Failed to post fallback rejection: "));
  EXPECT_EQ(errors.back(), "Error callback failed: pager down");
}

// --- draining ----------------------------------------------------------------------

TEST_F(IntakeTest, DrainingNothingOrFinishedThreadsReturnsAtOnce) {
  RemoteHITLHandler handler(client_, {.auto_approve = true});
  handler.wait_for_pending_decisions(30);
  EXPECT_TRUE(log_.entries().empty());
  handler.handle_hitl_event(pending_event("r1"));
  handler.handle_hitl_event(pending_event("r2"));
  ASSERT_TRUE(wait_until([&] { return all_finished(handler); }));
  log_.clear();
  const auto started = std::chrono::steady_clock::now();
  handler.wait_for_pending_decisions(30);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
  EXPECT_TRUE(log_.entries().empty());
  EXPECT_THAT(names(handler), IsEmpty());
}

TEST_F(IntakeTest, ATimeOutThatIsNotPositiveIsRefused) {
  RemoteHITLHandler handler(client_, {.callback = gated(), .auto_approve = false});
  handler.handle_hitl_event(pending_event("run-1"));
  for (double timeout : {0.0, -1.0, std::nan("")}) {
    try {
      handler.wait_for_pending_decisions(timeout);
      ADD_FAILURE() << "accepted " << timeout;
    } catch (const base::ValueError& error) {
      EXPECT_STREQ(error.what(), "timeout must be positive");
    }
  }
  EXPECT_THAT(names(handler), ElementsAre("hitl-run-1"));
}

TEST_F(IntakeTest, TimeLeftByEarlyThreadsGoesToTheOthersAndTheWholeWaitStaysInBudget) {
  RemoteHITLHandler handler(client_, {.callback = [this](const HITLRequest& r, std::stop_token stop) {
                                        if (r.request_id == "quick") {
                                          std::this_thread::sleep_for(std::chrono::milliseconds(400));
                                        } else {
                                          wait_for_release(stop);
                                        }
                                        return HITLResponse{HITLDecision::APPROVED};
                                      },
                                      .auto_approve = false});
  handler.handle_hitl_event(pending_event("quick"));
  handler.handle_hitl_event(pending_event("slow-one"));
  handler.handle_hitl_event(pending_event("slow-two"));
  log_.clear();
  const auto started = std::chrono::steady_clock::now();
  handler.wait_for_pending_decisions(3.0);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(took, 2.9);
  EXPECT_LT(took, 3.3);

  std::vector<std::string> warnings;
  for (const auto& line : at_level(log_, lg::WARNING)) {
    if (line.starts_with("HITL thread ")) warnings.push_back(line);
  }
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_EQ(warnings[0], "HITL thread hitl-slow-one still running after 1.0s timeout");
  EXPECT_EQ(warnings[1], "HITL thread hitl-slow-two still running after 1.0s timeout");
  // The second round shares about 0.6 seconds between the two.
  EXPECT_THAT(warnings[2], ::testing::MatchesRegex("HITL thread hitl-slow-one still running after 0\\.[23]s timeout"));
  EXPECT_THAT(warnings[3], ::testing::MatchesRegex("HITL thread hitl-slow-two still running after 0\\.[23]s timeout"));
  EXPECT_THAT(at_level(log_, lg::ERROR),
              ElementsAre("2 HITL threads did not complete within timeout. Decisions may not have been posted."));
  EXPECT_THAT(names(handler), ElementsAre("hitl-slow-one", "hitl-slow-two"));

  // Released, they post their decisions; a second drain finds them done.
  release_.open();
  handler.wait_for_pending_decisions(5);
  EXPECT_THAT(names(handler), IsEmpty());
  EXPECT_EQ(server_.request_count(), 3u);
}

}  // namespace
}  // namespace zid_test
