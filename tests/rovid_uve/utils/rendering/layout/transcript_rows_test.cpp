// Rows of the steps panel: connectors, the friendly root label, status
// overrides, the query row, windows and stored step summaries.
#include <gtest/gtest.h>

#include "rovid_uve/icons.hpp"
#include "rovid_uve/utils/rendering/layout/detail/transcript_internal.hpp"
#include "layout_support.hpp"

namespace rovid_uve {
namespace {

using base::Json;
using namespace transcript_detail;
using layout_testing::add_step;
using layout_testing::tool;

const std::string kAgent(ICON_AGENT);

std::vector<std::string> prefixes(const std::vector<TranscriptRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.prefix + row.presentation.step_id);
  return out;
}

TEST(TranscriptRecords, Defaults) {
  const TranscriptGlyphs glyphs;
  EXPECT_EQ(glyphs.branch_fill, "\u2502   ");
  EXPECT_EQ(glyphs.branch_empty, "    ");
  EXPECT_EQ(glyphs.branch_item, "\u251c\u2500 ");
  EXPECT_EQ(glyphs.branch_last, "\u2514\u2500 ");
  EXPECT_EQ(glyphs.query_prefix, "     ");
  const TranscriptSnapshot snapshot{.rows = {}, .final_panel = nullptr, .events = Json::array()};
  EXPECT_FALSE(snapshot.agent_label || snapshot.model_label || snapshot.run_id || snapshot.query_text ||
               snapshot.duration_text || snapshot.window_header || snapshot.window_footer);
  EXPECT_EQ(DEFAULT_TRANSCRIPT_THEME, "dark");
  EXPECT_EQ(_string_or_none("  x "), "x");
  EXPECT_EQ(_string_or_none("   "), std::nullopt);
  EXPECT_EQ(_string_or_none(nullptr), std::nullopt);
  EXPECT_EQ(_string_or_none(0), "0");
}

TEST(TranscriptRows, ConnectorsAndTheQueryRow) {
  StepManager steps;
  add_step(steps, tool("r1", "a"));
  add_step(steps, tool("c1", "b"), "r1");
  add_step(steps, tool("c2", "c"), "r1");
  add_step(steps, tool("r2", "d"));
  add_step(steps, tool("c3", "e"), "r2");
  const Rows rows = _build_rows(steps, {}, Json::object(), std::nullopt, "  what?  ");
  EXPECT_EQ(prefixes(rows.rows),
            (std::vector<std::string>{"r1", "     query", "\u2502   \u251c\u2500 c1", "\u2502   \u2514\u2500 c2", "r2",
                                      "    \u2514\u2500 c3"}));
  EXPECT_EQ(rows.rows[1].presentation, (StepPresentation{.step_id = "query", .title = "  what?  "}));
  EXPECT_FALSE(rows.header || rows.footer);
  EXPECT_EQ(_build_rows(steps, {}, Json::object(), 0, std::nullopt).rows.size(), 5u);
  EXPECT_EQ(_build_rows(steps, {}, Json::object(), -1, "").rows.size(), 5u);
  EXPECT_TRUE(_build_rows(StepManager(), {}, Json::object(), 3, "q").rows.empty());
}

TEST(TranscriptRows, WindowPutsTheQueryAfterTheFirstKeptRow) {
  StepManager steps;
  add_step(steps, tool("r1", "a"));
  add_step(steps, tool("c1", "b"), "r1");
  add_step(steps, tool("c2", "c"), "r1");
  const Rows rows = _build_rows(steps, {}, Json::object(), 2, "q");
  EXPECT_EQ(prefixes(rows.rows),
            (std::vector<std::string>{"    \u251c\u2500 c1", "     query", "    \u2514\u2500 c2"}));
  ASSERT_TRUE(rows.header && rows.footer);
  EXPECT_EQ(rows.header->plain(), "\u2026 (latest 2 of 3 steps shown; continuing with \U0001F527 A / \U0001F527 B)");
  EXPECT_EQ(rows.footer->plain(), "1 earlier step hidden. Press Ctrl+T to inspect the full transcript.");
}

TEST(TranscriptRows, MissingFirstStepDropsItsRowAndTheQuery) {
  StepManager steps;
  steps.state().link_root("ghost");
  add_step(steps, tool("r1", "a"));
  EXPECT_EQ(prefixes(_build_rows(steps, {}, Json::object(), std::nullopt, "q").rows),
            (std::vector<std::string>{"r1"}));
}

TEST(TranscriptRows, FriendlyRootLabels) {
  struct Case {
    Json meta;
    std::optional<std::string> display_label;
    std::string title;
  } cases[] = {
      {{{"agent_name", "research_agent"}, {"agent_id", "r-7"}}, {}, kAgent + " Research Agent (r-7)"},
      {{{"agent_name", "gpt4o_scout"}}, {}, kAgent + " Gpt4O Scout (root_tool)"},
      {{{"agent_id", "r-7"}}, " Lead ", kAgent + " Lead (r-7)"},
      {{{"agent_id", "r-7"}}, {}, "r-7"},
      {{{"agent_name", "x"}, {"agent_id", "X"}}, {}, kAgent + " X"},
      {{{"agent_name", "   "}}, {}, "root_tool"},
      {{{"agent_name", "_-"}}, {}, kAgent + " Unknown Step Detail (root_tool)"},
      {{{"model", "m"}}, {}, "\U0001F527 Root tool"},
  };
  for (const auto& c : cases) {
    StepManager steps;
    Step root = tool("root", "root_tool");
    root.display_label = c.display_label;
    add_step(steps, root);
    add_step(steps, tool("child", "web"), "root");
    const Rows rows = _build_rows(steps, {}, c.meta, std::nullopt, std::nullopt);
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0].presentation.title, c.title) << c.meta.dump();
    EXPECT_EQ(rows.rows[1].presentation.title, "\U0001F527 Web");
  }
}

TEST(TranscriptRows, StatusOverridesReplaceOnlyTheirStep) {
  StepManager steps;
  add_step(steps, tool("a", "x", "running"));
  add_step(steps, tool("b", "y", "running"));
  const StepStatusOverrides overrides{{"a", "retrying"}, {"b", ""}};
  const Rows rows = _build_rows(steps, {}, Json::object(), std::nullopt, std::nullopt, overrides);
  EXPECT_EQ(rows.rows[0].presentation.status_text, "retrying");
  EXPECT_EQ(rows.rows[1].presentation.status_text, std::nullopt);
}

TEST(TranscriptRows, StoredSummaries) {
  const Json entries = {{{"display_name", "Search"}, {"status", "finished"}, {"duration_ms", "1500"}},
                        {{"display_name", ""}, {"name", 3}, {"status", "Finished"}},
                        {{"step_id", "kept-out"}}};
  const Rows rows = _rows_from_stored_steps(entries);
  ASSERT_EQ(rows.rows.size(), 3u);
  EXPECT_EQ(rows.rows[0], (TranscriptRow{"  ", StepPresentation{.step_id = "stored-0",
                                                                 .title = "Search",
                                                                 .glyph = "\u2713",
                                                                 .status_style = "green",
                                                                 .duration_ms = 1500}}));
  EXPECT_EQ(rows.rows[1], (TranscriptRow{"  ", StepPresentation{.step_id = "stored-1", .title = "3"}}));
  EXPECT_EQ(rows.rows[2].presentation.title, "Step");
  EXPECT_FALSE(rows.header || rows.footer);
  EXPECT_THROW(_rows_from_stored_steps(Json::array({1})), base::ValueError);
}

}  // namespace
}  // namespace rovid_uve
