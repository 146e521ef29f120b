#include "rovid_uve/utils/rendering/steps/format.hpp"

#include <gtest/gtest.h>

#include "rovid_uve/icons.hpp"
#include "rovid_uve/utils/rendering/formatting.hpp"
#include "rovid_uve/utils.hpp"
#include "rovid_uve/utils/rendering/steps.hpp"

namespace rovid_uve {
namespace {

using base::Json;

Step step_of(std::string kind, std::string name, std::string status = "running") {
  return Step{.step_id = "id", .kind = std::move(kind), .name = std::move(name), .status = std::move(status)};
}

TEST(StepPresentationNames, Humanize) {
  struct Case {
    std::optional<std::string> raw;
    std::string shown;
  } cases[] = {
      {std::nullopt, "Unknown step detail"},   {"", "Unknown step detail"},
      {"delegate_to_", "Unknown step detail"}, {"_- _", "Unknown step detail"},
      {"delegate_to_research_agent", "Research agent"}, {"delegate_summary", "Summary"},
      {"web-search_tool", "Web search tool"},  {"GitHub", "Github"},
      {"delegate_to_delegate_x", "Delegate x"}, {"delegate_tox", "Tox"},
      {"a__b", "A  b"},
  };
  for (const auto& c : cases) EXPECT_EQ(humanize_tool_name(c.raw), c.shown) << c.raw.value_or("<none>");
}

TEST(StepPresentationNames, IconsAndLabels) {
  EXPECT_EQ(step_icon_for_kind("Agent"), ICON_TOOL_STEP);
  EXPECT_EQ(step_icon_for_kind("agent"), ICON_AGENT_STEP);
  EXPECT_EQ(step_icon_for_kind("delegate"), ICON_DELEGATE);
  EXPECT_EQ(step_icon_for_kind("thinking"), "\U0001F4AD");
  EXPECT_EQ(resolve_label_body("thinking", "x", {{"thinking_and_activity_info", "  planning next move\n"}}),
            "planning next move");
  EXPECT_EQ(resolve_label_body("thinking", "x", {{"thinking_and_activity_info", 3}}), "Thinking\u2026");
  EXPECT_EQ(resolve_label_body("agent", "agent_x", {{"agent_name", "  "}}), "Agent x");
  EXPECT_EQ(resolve_label_body("delegate", "delegate_to_w", {{"agent_name", "set"}}), "W");
  EXPECT_EQ(compose_display_label("tool", "web_search", {{"q", 1}}, Json::object()),
            std::string(ICON_TOOL_STEP) + " Web search \u2014");
  EXPECT_EQ(compose_display_label("tool", "web_search", Json::object(), Json::object()),
            std::string(ICON_TOOL_STEP) + " Web search");
}

TEST(StepPresentationNames, StatusKeys) {
  struct Case {
    std::string status;
    bool branch_failed;
    std::string key;
  } cases[] = {{"failed", true, "failed"},     {"finished", true, "warning"}, {"finished", false, "success"},
               {"stopped", false, "warning"},  {"running", false, "spinner"}, {"odd", false, "spinner"}};
  for (const auto& c : cases) {
    Step s = step_of("tool", "x", c.status);
    s.branch_failed = c.branch_failed;
    EXPECT_EQ(status_icon_for_step(s), c.key) << c.status;
  }
}

TEST(StepPresentationNames, FormatStep) {
  Step s = step_of("tool", "web_search", "failed");
  s.display_label = "  Fetch docs ";
  s.failure_reason = "  timeout\n";
  s.duration_ms = 42;
  s.args = {{"q", "x"}};
  StepPresentation view = format_step(s);
  EXPECT_EQ(view, (StepPresentation{.step_id = "id", .title = "Fetch docs", .glyph = "\u2717", .status_style = "red",
                                    .args_text = "{\"q\":\"x\"}", .failure_reason = "timeout", .duration_ms = 42}));
  s.display_label = "Unknown step detail";
  EXPECT_EQ(format_step_label(s), std::string(ICON_TOOL_STEP) + " Web search \u2014");
  EXPECT_EQ(format_step(s, {.label = "Custom"}).title, "Custom");
  EXPECT_EQ(format_step(s, {.label = "   "}).title, "Unknown step detail");
  s.failure_reason = "   ";
  s.status = "running";
  view = format_step(s);
  EXPECT_FALSE(view.failure_reason || view.glyph || view.status_style || view.status_text);
  s.args = Json::object();
  EXPECT_EQ(format_tool_args(s), std::nullopt);
  // Arguments that cannot be searched for secrets are not shown at all.
  s.args = {{"bad", "\xff"}};
  EXPECT_EQ(format_tool_args(s), std::string(SECRET_MASK));
}

TEST(StepPresentationNames, ConnectorPrefixes) {
  EXPECT_EQ(build_connector_prefix({}), "");
  EXPECT_EQ(build_connector_prefix({false}), "\u251c\u2500 ");
  EXPECT_EQ(build_connector_prefix({true}), "\u2514\u2500 ");
  EXPECT_EQ(build_connector_prefix({false, true}), "\u2502   \u2514\u2500 ");
  EXPECT_EQ(build_connector_prefix({true, false}), "    \u251c\u2500 ");
  EXPECT_EQ(build_connector_prefix({false, true, false}), "\u2502       \u251c\u2500 ");
}

TEST(StepsPackage, OffersItsFourteenNames) {
  EXPECT_EQ(steps::kPublicNames.size(), 14u);
  EXPECT_EQ(steps::kPublicNames.front(), "StepManager");
  EXPECT_EQ(steps::kPublicNames.back(), "step_icon_for_kind");
  EXPECT_EQ(&steps::STATUS_ICON_STYLES(), &STATUS_ICON_STYLES());
  EXPECT_EQ(STATUS_ICON_STYLES().size(), 3u);
  EXPECT_EQ(STATUS_ICON_STYLES().count("spinner"), 0u);
}

TEST(StepsPackage, RecordsAndManagerThroughTheUtilities) {
  static_assert(std::is_same_v<utils::Step, Step> && std::is_same_v<utils::RunStats, RunStats> &&
                std::is_same_v<utils::StepManager, StepManager>);
  const auto& names = utils::kPublicNames;
  for (std::string_view name : {"Step", "RunStats", "StepManager"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

}  // namespace
}  // namespace rovid_uve
