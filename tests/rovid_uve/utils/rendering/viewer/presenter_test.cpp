#include "rovid_uve/utils/rendering/viewer/presenter.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "base/fs.hpp"
#include "base/scoped_override.hpp"
#include "rovid_uve/utils/rendering/models.hpp"
#include "rovid_uve/utils/rendering/viewer/detail/presenter_internal.hpp"
#include "support/golden.hpp"
#include "support/scoped_tz.hpp"

namespace rovid_uve {
namespace {

using base::Json;
namespace d = viewer_detail;

// A stored run: the delegation stream of the step tree's data, each event
// received a quarter second after the one before, and a final answer.
std::vector<Json> stored_events() {
  std::vector<Json> events;
  std::istringstream lines(base::fs::read_file(zid_test::data_path("steps/delegation.jsonl")));
  std::string line;
  int i = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    Json event = base::loads(line);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "2024-05-01T12:00:%02d.%03dZ", i / 4, (i % 4) * 250);
    event["received_at"] = stamp;
    events.push_back(std::move(event));
    ++i;
  }
  events.push_back({{"content", "The **answer**."},
                    {"metadata", {{"kind", "final_response"}, {"time", 2.0}}},
                    {"received_at", "2024-05-01T12:00:05Z"}});
  return events;
}

ViewerContext stored_context() {
  return {.manifest_entry = {{"input_message", "  Find sources about alpha  "},
                             {"agent_name", "lead"},
                             {"model", "openai/gpt-4o"},
                             {"run_id", "run-42"}},
          .events = stored_events(),
          .default_output = "ignored",
          .final_output = "The **answer**.",
          .stream_started_at = 1.0,
          .meta = {{"agent_name", "Lead agent"}}};
}

class ViewerPresenter : public ::testing::Test {
 protected:
  base::ScopedOverride<MonotonicClock> clock_{monotonic_clock(), MonotonicClock([] { return 1000.0; })};
};

TEST_F(ViewerPresenter, ReplayedRunGolden) {
  const ViewerContext ctx = stored_context();
  const ViewerContext before = ctx;
  auto console = console::Console::capture(80);
  const TranscriptSnapshot snapshot = render_post_run_view(*console, ctx);
  zid_test::expect_golden("rendering/viewer_summary_80_plain.txt", console->captured());
  EXPECT_EQ(snapshot.query_text, "Find sources about alpha");
  EXPECT_EQ(snapshot.run_id, "run-42");
  EXPECT_EQ(snapshot.duration_text, "2.00s");
  EXPECT_EQ(ctx.events, before.events);
  EXPECT_EQ(ctx.meta, before.meta);
}

TEST_F(ViewerPresenter, TranscriptViewPrintsHeaderThenBodyEachFollowedByOneEmptyLine) {
  const auto [snapshot, state] = prepare_viewer_snapshot(stored_context(), std::nullopt, DEFAULT_TRANSCRIPT_THEME);
  const TranscriptView view = build_transcript_view(snapshot);
  auto expected = console::Console::capture(80);
  for (const auto* part : {&view.header, &view.body}) {
    for (const auto& r : *part) {
      expected->print(*r);
      expected->line();
    }
  }
  auto console = console::Console::capture(80);
  render_transcript_view(*console, snapshot);
  EXPECT_EQ(console->captured(), expected->captured());
  EXPECT_FALSE(view.header.empty());
  EXPECT_FALSE(view.body.empty());
}

TEST_F(ViewerPresenter, DefaultStepLimitKeepsTheLatest200Steps) {
  ViewerContext ctx;
  for (int i = 0; i < 205; ++i) {
    ctx.events.push_back({{"task_id", "t"},
                          {"context_id", "c"},
                          {"metadata",
                           {{"kind", "tool_call"},
                            {"step_id", "step-" + std::to_string(i)},
                            {"status", "finished"},
                            {"time", i * 0.1},
                            {"tool_info", {{"id", "call-" + std::to_string(i)}, {"name", "lookup"}, {"args", {{"n", i}}}}}}}});
  }
  ctx.final_output = "done";
  const auto steps = d::build_steps_from_events(ctx.events);
  EXPECT_EQ(steps->max_steps(), 200);
  EXPECT_EQ(steps->order().size(), 200u);
  // The five oldest went; the oldest kept is the sixth call.
  const StepPtr oldest = steps->get(steps->order().front());
  ASSERT_NE(oldest, nullptr);
  EXPECT_EQ(oldest->args, (Json{{"n", 5}}));
  EXPECT_EQ(steps->get(steps->order().back())->args, (Json{{"n", 204}}));
  auto console = console::Console::capture(80);
  const TranscriptSnapshot snapshot = render_post_run_view(*console, ctx);
  EXPECT_EQ(snapshot.rows.size(), 200u);
  zid_test::expect_golden("rendering/viewer_step_limit_80_plain.txt", console->captured());
}

TEST_F(ViewerPresenter, RawViewGoldenWithFixedZone) {
  zid_test::ScopedTimeZone tz("ICT-7");
  std::vector<Json> events = stored_events();
  events.resize(3);
  events.insert(events.begin(), Json{{"metadata", "not a mapping"}, {"received_at", "nonsense"}});
  auto console = console::Console::capture(80);
  auto out = std::make_shared<console::StringIO>();
  console::ScopedIO io(out);
  render_transcript_events(*console, events);
  zid_test::expect_golden("rendering/viewer_events_80_plain.txt", console->captured());
  EXPECT_EQ(out->out_text(), "Debug error: 'str' object has no attribute 'get'\n");

  auto empty = console::Console::capture(80);
  render_transcript_events(*empty, {});
  EXPECT_EQ(empty->captured(), "No SSE events were captured for this run.\n\n");
}

TEST(ViewerSteps, RendererStateFromOutputs) {
  ViewerContext ctx{.default_output = "  word  ", .final_output = "  \n", .meta = {{"k", 1}}};
  RendererState state = d::build_renderer_state(ctx);
  EXPECT_EQ(state.final_text, "word");
  EXPECT_EQ(state.buffer.lines, std::vector<std::string>{"word"});
  EXPECT_EQ(state.meta, (Json{{"k", 1}}));
  EXPECT_EQ(state.events, Json::array());
  EXPECT_FALSE(state.final_duration_text);
  ctx.final_output = " final ";
  state = d::build_renderer_state(ctx);
  EXPECT_EQ(state.final_text, "final");
  EXPECT_EQ(state.buffer.size(), 0u);
  ctx.final_output = "";
  ctx.default_output = " ";
  state = d::build_renderer_state(ctx);
  RendererState expected;
  expected.meta = Json{{"k", 1}};
  EXPECT_EQ(state, expected);
}

TEST(ViewerSteps, FinalDuration) {
  const auto final_event = [](Json time) { return Json{{"metadata", {{"kind", "final_response"}, {"time", time}}}}; };
  EXPECT_EQ(d::extract_final_duration({final_event(12)}), "12.00s");
  EXPECT_EQ(d::extract_final_duration({final_event("12"), final_event(3.14159)}), "3.14s");
  EXPECT_EQ(d::extract_final_duration({final_event(75), final_event(1)}), "75.00s");
  EXPECT_EQ(d::extract_final_duration({final_event("x"), final_event(nullptr)}), std::nullopt);
  EXPECT_EQ(d::extract_final_duration({Json{{"metadata", {{"kind", "status"}, {"time", 5}}}}}), std::nullopt);
  EXPECT_EQ(d::extract_final_duration({Json{{"metadata", "text"}}, final_event(1)}), "1.00s");
}

TEST(ViewerSteps, StepPayloads) {
  const Json event = {{"metadata", {{"step_id", "s"}, {"kind", "tool_call"}}}, {"status", "running"},
                      {"received_at", "x"}, {"extra", 1}};
  const auto payload = d::coerce_step_event(event);
  ASSERT_TRUE(payload);
  EXPECT_EQ(*payload, (Json{{"metadata", event["metadata"]}, {"status", "running"}, {"task_state", nullptr},
                            {"content", nullptr}, {"task_id", nullptr}, {"context_id", nullptr}}));
  std::vector<std::string> keys;
  for (const auto& item : payload->items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"metadata", "status", "task_state", "content", "task_id", "context_id"}));
  EXPECT_FALSE(d::coerce_step_event(Json{{"content", "x"}}));
  EXPECT_FALSE(d::coerce_step_event(Json{{"metadata", "x"}}));
  EXPECT_FALSE(d::coerce_step_event(Json{{"metadata", {{"step_id", 5}}}}));
  EXPECT_TRUE(d::coerce_step_event(Json{{"metadata", {{"step_id", ""}}}}));
}

TEST(ViewerSteps, RejectedEventsAreDroppedAndTheReplayGoesOn) {
  base::ScopedOverride<MonotonicClock> clock{monotonic_clock(), MonotonicClock([] { return 1.0; })};
  const std::vector<Json> events = {
      {{"metadata", {{"step_id", ""}, {"kind", "tool_call"}}}},
      {{"metadata", nullptr}},
      {{"metadata", {{"step_id", 3}}}},
      {{"metadata", {{"step_id", "ok"}, {"kind", "tool_call"}, {"tool_info", {{"name", "t"}}}}}},
  };
  const auto steps = d::build_steps_from_events(events);
  EXPECT_EQ(steps->by_id().size(), 1u);
  ViewerContext ctx{.events = events};
  EXPECT_EQ(d::build_renderer_state(ctx).events.size(), 4u);
}

TEST(ViewerSteps, MergeMeta) {
  const ViewerContext ctx{.manifest_entry = {{"agent_name", "manifest"},
                                             {"run_id", "r1"},
                                             {"model", ""},
                                             {"agent_id", "a"},
                                             {"other", "x"}},
                          .meta = {{"agent_name", ""}, {"agent_id", nullptr}}};
  EXPECT_EQ(d::merge_meta(ctx), (Json{{"agent_name", ""}, {"agent_id", nullptr}, {"run_id", "r1"}}));
}

TEST(ViewerSteps, QueryFromManifest) {
  ViewerContext ctx{.manifest_entry = {{"input_message", ""}}, .meta = {{"input_message", "  meta q "}, {"query", "q"}}};
  EXPECT_EQ(d::extract_query_from_manifest(ctx), "meta q");
  ctx.manifest_entry["input_message"] = "manifest q";
  EXPECT_EQ(d::extract_query_from_manifest(ctx), "manifest q");
  ctx.manifest_entry["input_message"] = 7;
  EXPECT_EQ(d::extract_query_from_manifest(ctx), std::nullopt);
  ctx.manifest_entry = Json::object();
  ctx.meta = {{"query", " q "}};
  EXPECT_EQ(d::extract_query_from_manifest(ctx), "q");
  ctx.meta = {{"input_message", "   "}, {"query", "q"}};
  EXPECT_EQ(d::extract_query_from_manifest(ctx), std::nullopt);
}

}  // namespace
}  // namespace rovid_uve
