// The synchronous stream loop over a real streamed HTTP response: what is
// shown, the final text, the usage after the final event, approvals handed
// to the handler, the clock, the key controller's hooks, failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/logging.hpp"
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/hitl/remote.hpp"
#include "rest_client.hpp"
#include "run_stream_fixture.hpp"

namespace {

using base::Json;
using namespace rovid_uve;
using namespace zid_test;
using ::testing::ElementsAre;
using M = AgentRunRenderingManager;

class StreamLoop : public ::testing::Test {
 protected:
  StreamLoopResult run(const std::vector<Json>& events, RemoteHITLHandler* handler = nullptr) {
    auto response = platform.open_events(events);
    return manager.process_stream_events(response, renderer, 60, std::string("bot"), meta, handler);
  }

  RunStreamServer platform;
  M manager;
  KeepingRenderer renderer;
  CountingController controller;
  Json meta = manager.build_initial_metadata("a1", "hi", Json::object());
};

TEST_F(StreamLoop, FinalTextAndWhatIsShown) {
  struct Case {
    const char* name;
    std::vector<Json> events;
    std::string final_text;
    std::vector<std::string> shown;
  };
  const Json artifact = of_kind("content", "Artifact received: report.pdf");
  const Case cases[] = {
      {"tokens then a final response without content",
       {token("Hel"), token("lo"), of_kind("final_response")},
       "Hello",
       {"Hel", "lo", ""}},
      {"other content replaces the tokens", {token("x"), token("y"), of_kind("content", "A")}, "A", {"x", "y", "A"}},
      {"status lines are shown, never the answer",
       {token("ok"), of_kind("status_update", "Working"), of_kind("agent_step", "Step 1")},
       "ok",
       {"ok", "Working", "Step 1"}},
      {"an artifact notice leaves the text", {token("t"), artifact}, "t", {"t", "Artifact received: report.pdf"}},
      {"a sub-agent's output is shown but is not the answer; its final response is not even shown",
       {token("me"), forwarded(token("sub")), forwarded(of_kind("final_response", "sub done")),
        forwarded(of_kind("FINAL_RESPONSE", "SUB")), token("!")},
       "me!",
       {"me", "sub", "!"}},
      {"a final response's content is the answer", {token("draft"), of_kind("final_response", "Done")}, "Done",
       {"draft", "Done"}},
      {"an event token only by event_type counts as content", {token("a"), Json{{"event_type", "token"}, {"content", "b"}}},
       "b", {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeepingRenderer fresh;
    auto response = platform.open_events(c.events);
    const auto result = manager.process_stream_events(response, fresh, 60, std::nullopt, meta);
    EXPECT_EQ(result.final_text, c.final_text);
    EXPECT_EQ(fresh.shown_contents(), c.shown);
  }
}

TEST_F(StreamLoop, AfterTheFinalEventOnlyUsageCountsAndTheStreamIsReadToItsEnd) {
  renderer.controller = &controller;
  const auto result = run({token("Hi"), Json{{"event_type", "usage"}, {"usage", {{"input_tokens", 5}}}},
                           of_kind("final_response", "Hi there"), token("late"), of_kind("content", "later"),
                           Json{{"event_type", "usage"}, {"usage", {{"input_tokens", 7}, {"output_tokens", 3}}}},
                           of_kind("final_response", "again")});
  EXPECT_EQ(result.final_text, "Hi there");
  EXPECT_THAT(renderer.shown_contents(), ElementsAre("Hi", "", "Hi there"));
  EXPECT_EQ(result.stats_usage, (Json{{"input_tokens", 7}, {"output_tokens", 3}}));
  EXPECT_EQ(controller.starts, 1);
  EXPECT_EQ(controller.polls, 7) << "every decodable event polls the keys, before and after the final one";
  EXPECT_EQ(controller.completions, 1);
}

TEST_F(StreamLoop, EmptyAndUndecodableStreams) {
  renderer.controller = &controller;
  const double before = monotonic_now();
  auto response = platform.open({"data: not json\n\n", ": comment\n\n", "data: null\n\n", "data: [1, 2]\n\n"});
  const auto result = manager.process_stream_events(response, renderer, 60, std::nullopt, meta);
  EXPECT_EQ(result.final_text, "");
  EXPECT_EQ(result.stats_usage, Json::object());
  EXPECT_FALSE(result.started_monotonic);
  EXPECT_GE(result.finished_monotonic, before);
  EXPECT_TRUE(renderer.events.empty());
  EXPECT_EQ(controller.starts, 1);
  EXPECT_EQ(controller.polls, 0);
  EXPECT_EQ(controller.completions, 1);
}

TEST_F(StreamLoop, TheClockStartsAtTheFirstEventWithPayload) {
  const double before = monotonic_now();
  const auto result = run({Json{{"event_type", "x"}, {"id", 1}}, Json{{"metadata", Json::object()}},
                           Json{{"content", ""}}, token("a")});
  ASSERT_TRUE(result.started_monotonic);
  EXPECT_GE(*result.started_monotonic, before);
  EXPECT_LE(*result.started_monotonic, result.finished_monotonic);

  const auto timers = {Json{{"content", ""}}, Json{{"status", nullptr}}, Json{{"metadata", {{"k", 1}}}}};
  for (const Json& ev : timers) EXPECT_TRUE(M::_maybe_start_timer_from_parsed_event(ev)) << ev;
  for (const Json& ev : {Json{{"event_type", "x"}, {"id", 1}}, Json{{"metadata", Json::object()}}}) {
    EXPECT_FALSE(M::_maybe_start_timer_from_parsed_event(ev)) << ev;
  }
  EXPECT_FALSE(manager._maybe_start_timer(Json{{"data", "not json"}}));
  EXPECT_TRUE(manager._maybe_start_timer(Json{{"data", R"({"status": "ok"})"}}));
}

TEST_F(StreamLoop, TheResponseRequestIdIsAnnounced) {
  auto response = platform.open(sse_pieces({token("a")}), {{"X-Request-Id", "req-9"}});
  manager.process_stream_events(response, renderer, 60, std::nullopt, meta);
  ASSERT_EQ(renderer.announced.size(), 1u);
  EXPECT_EQ(renderer.announced[0]["request_id"], "req-9");
  EXPECT_EQ(meta["run_id"], "req-9");
}

TEST_F(StreamLoop, PendingApprovalsGoToTheHandlerAndAreShown) {
  RestClient client({.api_url = platform.server.url(), .api_key = "k", .load_env = false});
  platform.server.on("POST", "/agents/hitl/decision", Reply::json(Json{{"success", true}, {"data", Json::object()}}));
  RemoteHITLHandler handler(client, {.auto_approve = true});
  base::logging::Capture logs("rovid_uve.client.run_rendering", base::logging::DEBUG);
  const Json pending{{"content", "May I search?"},
                     {"metadata", {{"kind", "agent_step"}, {"hitl", {{"required", true}, {"decision", "pending"},
                                                                   {"request_id", "req-12345678"}}},
                                   {"tool_info", {{"name", "search"}, {"args", {{"q", "x"}}}}}}}};
  // A handler that fails on an event does not stop the stream.
  Json broken = pending;
  broken["metadata"]["tool_info"] = "not an object";
  const auto result = run({pending, broken, of_kind("final_response", "done")}, &handler);
  handler.wait_for_pending_decisions(10);

  EXPECT_EQ(result.final_text, "done");
  EXPECT_EQ(renderer.events.size(), 3u) << "approval events are shown as well";
  const auto decisions = platform.server.requests();
  ASSERT_EQ(std::count_if(decisions.begin(), decisions.end(),
                          [](const RecordedRequest& r) { return r.path == "/agents/hitl/decision"; }),
            1);
  EXPECT_EQ(platform.server.last_request().json()["request_id"], "req-12345678");
  ASSERT_EQ(logs.entries().size(), 1u);
  EXPECT_EQ(logs.entries()[0].level, base::logging::ERROR);
  EXPECT_THAT(logs.entries()[0].message, ::testing::StartsWith("HITL handler error: "));

  // Without a handler the approval is only shown.
  KeepingRenderer plain;
  auto response = platform.open_events({pending});
  manager.process_stream_events(response, plain, 60, std::nullopt, meta);
  EXPECT_EQ(plain.events.size(), 1u);
}

TEST_F(StreamLoop, AFailureEndsTheLoopAfterTheControllerIsCompleted) {
  renderer.controller = &controller;
  renderer.fail_on_event = [](const Json& ev) {
    if (ev.value("content", "") == "boom") throw std::runtime_error("renderer broke");
  };
  auto response = platform.open_events({token("a"), token("boom"), token("never")});
  EXPECT_THROW(manager.process_stream_events(response, renderer, 60, std::nullopt, meta), std::runtime_error);
  EXPECT_EQ(controller.completions, 1);
  EXPECT_EQ(renderer.events.size(), 1u);
}

TEST_F(StreamLoop, ADisabledControllerIsNeverDriven) {
  CountingController off(false);
  renderer.controller = &off;
  run({token("a"), of_kind("final_response")});
  EXPECT_EQ(off.starts + off.polls + off.completions, 0);
  EXPECT_FALSE(M::_controller_enabled(nullptr));
  M::_start_controller(nullptr);
  M::_poll_controller(nullptr);
  M::_complete_controller(nullptr);
}

TEST(SingleEvent, ProcessesEveryEventInFullAndSkipsNonJson) {
  base::logging::Capture logs("rovid_uve.client.run_rendering", base::logging::DEBUG);
  const M manager;
  KeepingRenderer renderer;
  Json meta = Json::object();
  auto pair = manager._process_single_event(Json{{"data", R"({"content": "x", "metadata": {"kind": "token"}})"}},
                                            renderer, "a", Json::object(), meta);
  EXPECT_EQ(pair.final_text, "ax");
  pair = manager._process_single_event(Json{{"data", "oops"}}, renderer, "keep", Json{{"n", 1}}, meta);
  EXPECT_EQ(pair.final_text, "keep");
  EXPECT_EQ(pair.stats_usage, (Json{{"n", 1}}));
  EXPECT_THAT(logs.messages(), ElementsAre("Non-JSON SSE fragment skipped"));
  EXPECT_THROW(manager._process_single_event(Json{{"event", "message"}}, renderer, "", Json::object(), meta),
               base::KeyError);
}

TEST(RunTimeout, FromTheRunArguments) {
  EXPECT_EQ(compute_timeout_seconds(Json::object()), 86400);
  EXPECT_EQ(compute_timeout_seconds(Json{{"timeout", 120}}), 120);
  EXPECT_EQ(compute_timeout_seconds(Json{{"timeout", "30"}}), "30");
  EXPECT_TRUE(compute_timeout_seconds(Json{{"timeout", nullptr}}).is_null());
}

}  // namespace
