// The asynchronous stream loop: routing by kind, selective rendering and
// the repeated-content rule, the state after the final event, guardrail
// outcomes, cancellation, and the same result as the synchronous loop for a
// stream both show alike.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/client_utils/sse_stream.hpp"
#include "run_stream_fixture.hpp"

namespace {

using base::Json;
using namespace rovid_uve;
using namespace zid_test;
using ::testing::ElementsAre;

// Items of a local run, already decoded (or raw mappings), in order; fails
// with `failure` once the items run out when one is set.
struct ListSource : RunEventSource {
  explicit ListSource(std::vector<Json> list) : items(std::move(list)) {}
  std::optional<Json> next(std::stop_token) override {
    if (index < items.size()) return items[index++];
    if (failure) std::rethrow_exception(failure);
    return std::nullopt;
  }
  std::vector<Json> items;
  std::size_t index = 0;
  std::exception_ptr failure;
};

// A guardrail's refusal, carrying the check's outcome.
class GuardrailError : public std::runtime_error, public ErrorWithResult {
 public:
  GuardrailError(std::string message, Json outcome) : std::runtime_error(message), outcome_(std::move(outcome)) {}
  Json result() const override { return outcome_; }

 private:
  Json outcome_;
};

class AsyncLoop : public ::testing::Test {
 protected:
  StreamLoopResult run(std::vector<Json> items, AsyncStreamOptions options = {}) {
    ListSource source(std::move(items));
    return manager.async_process_stream_events(source, renderer, meta, options).get();
  }

  AgentRunRenderingManager manager;
  KeepingRenderer renderer;
  CountingController controller;
  Json meta = manager.build_initial_metadata("a1", "hi", Json::object());
};

TEST_F(AsyncLoop, WhatIsShownAndTheFinalText) {
  struct Case {
    const char* name;
    std::vector<Json> events;
    std::string final_text;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"tokens are shown and appended", {token("Hel"), token("lo")}, "Hello", {"Hel", "lo"}},
      {"content that differs from the last is shown", {token("Hel"), token("lo"), of_kind("content", "Hello")},
       "Hello", {"Hel", "lo", "Hello"}},
      {"content repeating a status line is not shown again",
       {of_kind("status_update", "Thinking"), of_kind("content", "Thinking")}, "Thinking", {"Thinking"}},
      {"a repeated content event is shown once",
       {of_kind("content", "a"), of_kind("content", "b"), of_kind("content", "b")}, "b", {"a", "b"}},
      {"usage is not shown", {token("x"), Json{{"event_type", "usage"}, {"usage", {{"n", 1}}}}}, "x", {"x"}},
      {"an artifact notice is neither shown nor kept", {token("t"), of_kind("content", "Artifact received: a.pdf")},
       "t", {"t"}},
      {"a final response's empty content keeps the text", {token("t"), of_kind("final_response", "")}, "t", {"t"}},
      {"an error is shown and ends the stream", {token("t"), of_kind("error", "bad"), token("late")}, "t",
       {"t", "bad"}},
      {"a token marked final is a final response",
       {token("a"), Json{{"content", "whole"}, {"is_final", 1}, {"metadata", {{"kind", "token"}}}}},
       "whole", {"a"}},
      {"a sub-agent's final response is neither shown nor final",
       {token("a"), forwarded(of_kind("final_response", "sub")), token("b")}, "ab", {"a", "b"}},
      {"a sub-agent's output is shown but not kept", {token("a"), forwarded(token("sub"))}, "a", {"a", "sub"}},
      {"after the final response nothing is shown or kept",
       {of_kind("final_response", "Done"), of_kind("content", "after"), token("more")}, "Done", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeepingRenderer fresh;
    ListSource source(c.events);
    const auto result = manager.async_process_stream_events(source, fresh, meta).get();
    EXPECT_EQ(result.final_text, c.final_text);
    EXPECT_EQ(fresh.shown_contents(), c.shown);
  }
}

TEST_F(AsyncLoop, FinalResponsesRecordTheRunIdAndAreShownOnlyWhenAsked) {
  const auto result = run({token("x"), Json{{"content", "Done"}, {"run_id", "run-7"}, {"metadata", {{"kind", "final_response"}}}},
                           Json{{"event_type", "usage"}, {"usage", {{"input_tokens", 4}}}}});
  EXPECT_EQ(result.final_text, "Done");
  EXPECT_EQ(meta["run_id"], "run-7");
  ASSERT_EQ(renderer.announced.size(), 1u);
  EXPECT_EQ(renderer.announced[0]["run_id"], "run-7");
  EXPECT_THAT(renderer.shown_contents(), ElementsAre("x"));
  EXPECT_EQ(result.stats_usage, (Json{{"input_tokens", 4}})) << "usage after the final event still counts";

  KeepingRenderer shown;
  ListSource source(std::vector<Json>{of_kind("final_response", "Done")});
  manager.async_process_stream_events(source, shown, meta, {.skip_final_render = false}).get();
  EXPECT_THAT(shown.shown_contents(), ElementsAre("Done"));
}

TEST_F(AsyncLoop, TheClockStartsAtTheFirstItemAndTheControllerIsDrivenOnce) {
  renderer.controller = &controller;
  const double before = monotonic_now();
  auto empty = run({});
  EXPECT_EQ(empty.final_text, "");
  EXPECT_EQ(empty.stats_usage, Json::object());
  EXPECT_FALSE(empty.started_monotonic);
  EXPECT_GE(empty.finished_monotonic, before);
  EXPECT_EQ(controller.starts, 1);
  EXPECT_EQ(controller.completions, 1);

  auto fragments = run({Json{{"data", "not json"}}, Json{{"data", "null"}}});
  ASSERT_TRUE(fragments.started_monotonic);
  EXPECT_GE(*fragments.started_monotonic, before);
  EXPECT_EQ(fragments.final_text, "");
  EXPECT_EQ(controller.polls, 0);

  run({token("a"), of_kind("final_response", "b"), token("c")});
  EXPECT_EQ(controller.polls, 3);
  EXPECT_EQ(controller.starts, 3);
  EXPECT_EQ(controller.completions, 3);
}

TEST_F(AsyncLoop, GuardrailFailuresBecomeTheFinalText) {
  renderer.controller = &controller;
  struct Case {
    std::exception_ptr failure;
    std::string final_text;
  };
  const Case cases[] = {
      {std::make_exception_ptr(GuardrailError("blocked", Json{{"reason", "PII detected"}})),
       "\u26a0\ufe0f Guardrail violation: PII detected"},
      {std::make_exception_ptr(std::runtime_error("Run failed: Content blocked by guardrails (policy 3)")),
       "Run failed: Content blocked by guardrails (policy 3)"},
      {std::make_exception_ptr(GuardrailError("\u26a0\ufe0f Guardrail violation in output", Json{{"reason", ""}})),
       "\u26a0\ufe0f Guardrail violation in output"},
  };
  for (const Case& c : cases) {
    ListSource source(std::vector<Json>{token("partial"), Json{{"event_type", "usage"}, {"usage", {{"input_tokens", 2}}}}});
    source.failure = c.failure;
    const auto result = manager.async_process_stream_events(source, renderer, meta).get();
    EXPECT_EQ(result.final_text, c.final_text);
    EXPECT_FALSE(result.started_monotonic);
    EXPECT_EQ(result.stats_usage, (Json{{"input_tokens", 2}})) << "usage merged before the failure stays";
  }
  EXPECT_EQ(controller.completions, 3);

  ListSource failing(std::vector<Json>{token("partial")});
  failing.failure = std::make_exception_ptr(std::runtime_error("connection reset"));
  auto future = manager.async_process_stream_events(failing, renderer, meta);
  EXPECT_THROW(future.get(), std::runtime_error);
  EXPECT_EQ(controller.completions, 4);
}

// A source that waits for items that never come until it is stopped.
struct SilentSource : RunEventSource {
  std::optional<Json> next(std::stop_token stop) override {
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    throw RunCancelledError();
  }
};

TEST_F(AsyncLoop, CancellationIsNeverAResult) {
  renderer.controller = &controller;
  std::stop_source stop;
  SilentSource source;
  auto future = manager.async_process_stream_events(source, renderer, meta, {.stop_token = stop.get_token()});
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  stop.request_stop();
  EXPECT_THROW(future.get(), RunCancelledError);
  EXPECT_EQ(controller.completions, 1);
}

TEST(AsyncAndSync, TheSameStreamGivesTheSameRunAndTheSameDisplay) {
  const std::vector<Json> events = {
      of_kind("status_update", "Planning"),
      token("The "),
      token("answer"),
      Json{{"content", "search(q)"}, {"metadata", {{"kind", "tool_call"}, {"tool_name", "search"}}}},
      forwarded(token("sub says")),
      Json{{"content", "The answer is 42"}, {"run_id", "r-1"}, {"metadata", {{"kind", "final_response"}}}},
      Json{{"event_type", "usage"}, {"usage", {{"input_tokens", 10}, {"output_tokens", 4}}}},
      token("ignored"),
  };
  const AgentRunRenderingManager manager;
  RunStreamServer platform;

  KeepingRenderer sync_renderer;
  Json sync_meta = manager.build_initial_metadata("a1", "hi", Json::object());
  auto sync_response = platform.open_events(events);
  const auto sync = manager.process_stream_events(sync_response, sync_renderer, 60, std::nullopt, sync_meta);

  KeepingRenderer async_renderer;
  Json async_meta = manager.build_initial_metadata("a1", "hi", Json::object());
  auto async_response = platform.open_events(events);
  auto stream = aiter_sse_events(async_response, 60);
  SseRunEventSource source(*stream);
  const auto async = manager.async_process_stream_events(source, async_renderer, async_meta,
                                                         {.skip_final_render = false}).get();

  EXPECT_EQ(async.final_text, "The answer is 42");
  EXPECT_EQ(async.final_text, sync.final_text);
  EXPECT_EQ(async.stats_usage, sync.stats_usage);
  EXPECT_EQ(async_meta, sync_meta);
  EXPECT_EQ(async_renderer.events, sync_renderer.events);
  EXPECT_EQ(async_renderer.announced, sync_renderer.announced);
  EXPECT_EQ(async_renderer.events.size(), 6u);
}

}  // namespace
