// The snapshot of a run, live or stored, the metadata readers and the final
// result panel.
#include <gtest/gtest.h>

#include "console/markdown.hpp"
#include "rovid_uve/utils/rendering/layout/detail/transcript_internal.hpp"
#include "layout_support.hpp"

namespace rovid_uve {
namespace {

using base::Json;
using namespace transcript_detail;
using layout_testing::add_step;
using layout_testing::tool;

std::string title_of(const FinalPanelPtr& panel) { return panel ? panel->options().title->plain() : "<none>"; }

std::string body_of(const FinalPanelPtr& panel) {
  const auto* markdown = dynamic_cast<const console::Markdown*>(&panel->content());
  return markdown ? markdown->markup() : "<not markdown>";
}

TEST(FinalPanel, BodyAndTitleFromALiveState) {
  RendererState state;
  state.append_transcript_text("Hello");
  state.append_transcript_text("world\n");
  FinalPanelPtr panel = build_final_panel(state);
  ASSERT_TRUE(panel);
  EXPECT_EQ(body_of(panel), "Helloworld");
  EXPECT_EQ(title_of(panel), "Final Result");
  EXPECT_EQ(panel->options().padding, console::Padding(0, 1));
  EXPECT_EQ(dynamic_cast<const console::Markdown&>(panel->content()).options().code_theme, "monokai");
  state.mark_final_duration(2.35, "2.35s");
  EXPECT_EQ(title_of(build_final_panel(state)), "Final Result \u00b7 2.35s");
  EXPECT_EQ(title_of(build_final_panel(state, {.title = ""})), "Final Result \u00b7 2.35s");
  EXPECT_EQ(title_of(build_final_panel(state, {.title = "Answer"})), "Answer");
  EXPECT_EQ(format_final_panel_title(state, "Result"), "Result \u00b7 2.35s");
  EXPECT_EQ(dynamic_cast<const console::Markdown&>(build_final_panel(state, {.theme = "light"})->content())
                .options()
                .code_theme,
            "github");
  state.set_final_output("   ");
  EXPECT_FALSE(build_final_panel(state));
  auto console = console::Console::capture(40);
  EXPECT_FALSE(render_final_panel(*console, state));
  EXPECT_EQ(console->captured(), "");
}

TEST(FinalPanel, MappingsAndOtherStates) {
  EXPECT_EQ(body_of(build_final_panel(Json{{"buffer_text", "  buffered  "}})), "buffered");
  EXPECT_EQ(body_of(build_final_panel(Json{{"final_text", 5}, {"buffer_text", "b"}})), "5");
  EXPECT_FALSE(build_final_panel(Json::object()));
  EXPECT_FALSE(build_final_panel(Json("text")));
  EXPECT_FALSE(build_final_panel(TranscriptState()));
  EXPECT_EQ(format_final_panel_title(Json::object()), "Final Result");
  EXPECT_EQ(format_final_panel_title(Json{{"final_duration_text", ""}}), "Final Result");
  EXPECT_EQ(format_final_panel_title(Json{{"final_duration_text", "1.00s"}}), "Final Result \u00b7 1.00s");
  auto console = console::Console::capture(30);
  const Json done = {{"final_text", "Done"}};
  EXPECT_TRUE(render_final_panel(*console, done));
  // The panel, then one empty line.
  const std::string panel = console->encode(console->render_lines(*build_final_panel(done)));
  EXPECT_NE(panel.find(" Final Result "), std::string::npos);
  EXPECT_NE(panel.find(" Done "), std::string::npos);
  EXPECT_EQ(console->captured(), panel + "\n");
}

TEST(SnapshotMeta, NormaliseAndQuery) {
  EXPECT_EQ(normalise_meta_payload(nullptr), Json::object());
  EXPECT_EQ(normalise_meta_payload("text"), Json::object());
  EXPECT_EQ(normalise_meta_payload(5), Json::object());
  EXPECT_EQ(normalise_meta_payload(Json::array({Json::array({"a"})})), Json::object());
  EXPECT_EQ(normalise_meta_payload(Json::array({{"a", 1}, {"a", 2}})), (Json{{"a", 2}}));
  struct Case {
    Json meta;
    std::optional<std::string> query;
  } cases[] = {
      {nullptr, std::nullopt},
      {{{"input_message", "  hi  "}}, "hi"},
      {{{"query", "q"}, {"message", "m"}}, "q"},
      {{{"message", ""}, {"meta", {{"input_message", "n"}}}}, "n"},
      {{{"input_message", "   "}, {"query", "q"}}, std::nullopt},
      {{{"meta", "not a mapping"}}, std::nullopt},
      {Json::array({{"query", "pair"}}), "pair"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_query_from_meta(c.meta), c.query) << c.meta.dump();
  EXPECT_THROW(extract_query_from_meta(5), base::ValueError);
}

TEST(SnapshotMeta, AgentLabel) {
  EXPECT_EQ(_friendly_agent_label({{"agent_id", 42}}), "42");
  EXPECT_EQ(_friendly_agent_label(Json::object()), std::nullopt);
  EXPECT_EQ(_friendly_agent_label({{"agent_name", "delegate_to_research_agent"}}), "Research agent");
  EXPECT_EQ(_friendly_agent_label({{"agent_name", "___"}, {"agent_id", "x"}}), "Unknown step detail");
  EXPECT_EQ(_friendly_agent_label({{"agent_name", "  "}, {"agent_id", "x"}}), "x");
}

TEST(Snapshot, FromALiveState) {
  StepManager steps;
  add_step(steps, tool("a", "web_search"));
  RendererState state;
  state.meta = {{"agent_name", "lead"}, {"model", "gpt"}, {"run_id", "run-1"}, {"input_message", " hi "}};
  state.set_final_output("Answer");
  state.mark_final_duration(1.5, "1.50s");
  state.record_event({{"kind", "final"}});
  const TranscriptSnapshot snapshot = build_transcript_snapshot(state, steps);
  EXPECT_EQ(snapshot.rows.size(), 2u);
  EXPECT_EQ(snapshot.agent_label, "Lead");
  EXPECT_EQ(snapshot.model_label, "gpt");
  EXPECT_EQ(snapshot.run_id, "run-1");
  EXPECT_EQ(snapshot.query_text, "hi");
  EXPECT_EQ(snapshot.duration_text, "1.50s");
  EXPECT_EQ(snapshot.events, state.events);
  EXPECT_EQ(title_of(snapshot.final_panel), "Final Result \u00b7 1.50s");

  const TranscriptSnapshot other =
      build_transcript_snapshot(state, steps, {.query_text = " q ", .meta = {{"model", "m"}}});
  EXPECT_EQ(other.query_text, " q ");
  EXPECT_EQ(other.model_label, "m");
  EXPECT_EQ(other.run_id, std::nullopt);
  EXPECT_EQ(other.agent_label, std::nullopt);
  EXPECT_EQ(build_transcript_snapshot(state, steps, {.meta = Json::object()}).run_id, "run-1");
}

TEST(Snapshot, FromMappingsAndStoredSteps) {
  StepManager empty;
  const Json stored = {{"final_text", 5},
                       {"events", Json::array({{{"k", 1}}})},
                       {"final_duration_text", "2.00s"},
                       {"meta", {{"transcript_steps", Json::array({{{"name", "s"}, {"status", "finished"}}})}}}};
  TranscriptSnapshot snapshot = build_transcript_snapshot(stored, empty);
  ASSERT_EQ(snapshot.rows.size(), 1u);
  EXPECT_EQ(snapshot.rows[0].presentation.step_id, "stored-0");
  EXPECT_EQ(body_of(snapshot.final_panel), "5");
  EXPECT_EQ(title_of(snapshot.final_panel), "Final Result \u00b7 2.00s");
  EXPECT_EQ(snapshot.events.size(), 1u);

  StepManager live;
  add_step(live, tool("a", "x"));
  EXPECT_EQ(build_transcript_snapshot(stored, live).rows[0].presentation.step_id, "a");
  for (const Json& steps_entry : {Json::array(), Json::object(), Json("text")}) {
    EXPECT_TRUE(build_transcript_snapshot(Json{{"meta", {{"transcript_steps", steps_entry}}}}, empty).rows.empty());
  }
  snapshot = build_transcript_snapshot(TranscriptState(), empty, {.meta = {{"agent_id", "a"}}});
  EXPECT_FALSE(snapshot.final_panel);
  EXPECT_EQ(snapshot.agent_label, "a");
  EXPECT_TRUE(snapshot.events.empty());
}

}  // namespace
}  // namespace rovid_uve
