// The summary panels and the layout package's names.
#include <gtest/gtest.h>

#include "rovid_uve/utils/rendering/layout.hpp"
#include "layout_support.hpp"

namespace rovid_uve {
namespace {

using base::Json;
using layout_testing::add_step;
using layout_testing::tool;

std::vector<std::string> titles(const std::vector<console::RenderablePtr>& panels) {
  std::vector<std::string> out;
  for (const auto& panel : panels) out.push_back(dynamic_cast<const console::Panel&>(*panel).options().title->plain());
  return out;
}

RendererState full_state() {
  RendererState state;
  state.meta = {{"input_message", "What changed?"}, {"agent_name", "lead"}};
  state.set_final_output("All done");
  state.mark_final_duration(2.0, "2.00s");
  return state;
}

TEST(SummaryPanels, FiltersByTitle) {
  StepManager steps;
  add_step(steps, tool("a", "x"));
  const RendererState state = full_state();
  using V = std::vector<std::string>;
  EXPECT_EQ(titles(render_summary_panels(state, steps)), (V{"User Request", "Steps", "Final Result \u00b7 2.00s"}));
  EXPECT_EQ(titles(render_summary_panels(state, steps, {.include_query_panel = false})),
            (V{"Steps", "Final Result \u00b7 2.00s"}));
  EXPECT_EQ(titles(render_summary_panels(state, steps, {.include_query_panel = false, .include_final_panel = false})),
            (V{"Steps"}));
  EXPECT_EQ(titles(render_summary_panels(Json::object(), steps)), (V{"Steps"}));
  EXPECT_EQ(titles(render_summary_panels(Json{{"final_text", "x"}, {"meta", {{"query", "q"}}}}, steps,
                                         {.theme = "", .include_final_panel = false})),
            (V{"User Request", "Steps"}));
}

TEST(SummaryPanels, TitleTest) {
  using summary_detail::_should_include_summary_panel;
  const auto panel = [](std::string title) { return console::Panel(console::Text("x"), {.title = console::Text(title)}); };
  EXPECT_FALSE(_should_include_summary_panel(panel("USER REQUEST"), false, true));
  EXPECT_TRUE(_should_include_summary_panel(panel("User Request and more"), false, true));
  EXPECT_TRUE(_should_include_summary_panel(panel("User Request"), true, true));
  EXPECT_FALSE(_should_include_summary_panel(panel("final result \u00b7 1s"), true, false));
  EXPECT_TRUE(_should_include_summary_panel(panel("Steps"), false, false));
  EXPECT_TRUE(_should_include_summary_panel(console::Text("User Request"), false, false));
  const console::Panel styled(console::Text("x"), {.title = console::Text("User Request", "bold")});
  EXPECT_TRUE(_should_include_summary_panel(styled, false, false));
}

TEST(SummaryPanels, WindowPassesThrough) {
  StepManager steps;
  for (int i = 0; i < 4; ++i) add_step(steps, tool("s" + std::to_string(i), "x"));
  const auto panels = render_summary_panels(Json::object(), steps, {.summary_window = 2});
  const std::string drawn = layout_testing::draw(*panels.at(0), 80);
  EXPECT_NE(drawn.find("(latest 2 of 4 steps shown"), std::string::npos);
  EXPECT_NE(drawn.find("2 earlier steps hidden."), std::string::npos);
  const std::string whole = layout_testing::draw(*render_summary_panels(Json::object(), steps, {.summary_window = 0}).at(0), 80);
  EXPECT_EQ(whole.find("hidden"), std::string::npos);
}

TEST(LayoutPackage, PublicNames) {
  EXPECT_EQ(layout::kPublicNames.size(), 23u);
  EXPECT_EQ(layout::kPublicNames.front(), "create_context_panel");
  EXPECT_EQ(layout::kPublicNames[4], "render_summary_panels");
  EXPECT_EQ(layout::kPublicNames.back(), "render_final_panel");
  EXPECT_EQ(kTranscriptPublicNames.size(), 10u);
  EXPECT_EQ(layout::format_elapsed_time(1.0), "1.00s");
}

}  // namespace
}  // namespace rovid_uve
