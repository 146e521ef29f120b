// Spinner frames, elapsed texts, the working indicator, the progress footer
// and tool titles.
#include <gtest/gtest.h>

#include "base/scoped_override.hpp"
#include "rovid_uve/utils/rendering/layout/detail/progress_internal.hpp"
#include "rovid_uve/utils/rendering/layout/progress.hpp"
#include "layout_support.hpp"

namespace rovid_uve {
namespace {

using namespace progress_detail;
using layout_testing::add_step;
using layout_testing::tool;

// The monotonic clock fixed at `seconds` for the scope.
struct FixedClock {
  explicit FixedClock(double seconds) : now(std::make_shared<double>(seconds)),
      scope(monotonic_clock(), MonotonicClock([n = now] { return *n; })) {}
  std::shared_ptr<double> now;
  base::ScopedOverride<MonotonicClock> scope;
};

TEST(ProgressElapsed, Texts) {
  struct Case {
    double seconds;
    std::string general, suffix;
  } cases[] = {
      {0, "<1ms", "<1ms"},          {0.0004, "<1ms", "<1ms"},        {-0.5, "<1ms", "<1ms"},
      {0.001, "1ms", "1ms"},        {0.25, "250ms", "250ms"},        {0.9999, "999ms", "999ms"},
      {1, "1.00s", "1.00s"},        {59.999, "60.00s", "60.00s"},    {60, "1m 0.0s", "60.00s"},
      {125.4, "2m 5.4s", "125.40s"}, {119.97, "1m 60.0s", "119.97s"}, {3600, "60m 0.0s", "3600.00s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_elapsed_time(c.seconds), c.general) << c.seconds;
    EXPECT_EQ(_format_elapsed_suffix(c.seconds), c.suffix) << c.seconds;
  }
  EXPECT_THROW(format_elapsed_time(std::numeric_limits<double>::infinity()), base::ValueError);
  EXPECT_THROW(format_elapsed_time(std::nan("")), base::ValueError);
}

TEST(ProgressSpinner, FramesFollowTheClock) {
  FixedClock clock(100.0);
  EXPECT_EQ(get_spinner_char(), "\u280b");
  *clock.now = 100.05;
  EXPECT_EQ(get_spinner_char(), "\u280b");
  *clock.now = 100.15;
  EXPECT_EQ(get_spinner(), "\u2819");
  *clock.now = 100.95;
  EXPECT_EQ(get_spinner_char(), "\u280f");
  *clock.now = 101.05;
  EXPECT_EQ(get_spinner_char(), "\u280b");
}

TEST(ProgressIndicator, Shapes) {
  FixedClock clock(10.0);
  EXPECT_EQ(format_working_indicator(std::nullopt, 5.0), "Working...");
  EXPECT_EQ(format_working_indicator(std::nullopt, std::nullopt, 1.0), "Working...");
  EXPECT_EQ(format_working_indicator(std::nullopt, 5.0, 1.0), "\u280b Working... (5.00s)");
  EXPECT_EQ(format_working_indicator(7.5), "\u280b Working... (2.50s)");
  EXPECT_EQ(format_working_indicator(7.5, 0.0, 1.0), "\u280b Working... (<1ms)");
  EXPECT_EQ(format_working_indicator(12.0), "\u280b Working... (<1ms)");
  EXPECT_EQ(format_working_indicator(std::nan("")), "\u280b Working...");
  EXPECT_EQ(_resolve_elapsed_time(7.5, 3.0, std::nullopt), 2.5);
}

TEST(ProgressFooter, OnlyWhileAStepRuns) {
  StepManager steps;
  EXPECT_FALSE(build_progress_footer({.steps = &steps}));
  add_step(steps, tool("a", "x", "finished"));
  add_step(steps, tool("b", "y", "failed"));
  add_step(steps, tool("c", "z", "stopped"));
  EXPECT_FALSE(build_progress_footer({.steps = &steps}));
  for (const char* status : {"running", "queued", ""}) {
    StepManager running;
    add_step(running, tool("a", "x", status));
    EXPECT_TRUE(build_progress_footer({.steps = &running})) << status;
  }
}

TEST(ProgressFooter, LineTextAndTrailingSpinner) {
  FixedClock clock(20.0);
  StepManager steps;
  add_step(steps, tool("a", "x", "running"));
  RendererState state;
  const auto footer = build_progress_footer(
      {.state = &state, .steps = &steps, .started_at = 18.75, .server_elapsed_time = 99.0});
  ASSERT_TRUE(footer);
  ASSERT_EQ(footer->items().size(), 1u);
  const auto& line = dynamic_cast<const TrailingSpinnerLine&>(*footer->items()[0]);
  EXPECT_EQ(line.base_text().plain(), "\u280b Working... (1.25s)");
  EXPECT_EQ(line.base_text().style(), console::Style::parse("dim"));
  const std::string first = layout_testing::draw(line, 40);
  EXPECT_EQ(first, "\u280b Working... (1.25s) \u280b\n");
  auto out = console::Console::capture(40);
  console::RenderOptions later = out->render_options();
  later.now = layout_testing::fixed_time() + std::chrono::milliseconds(250);
  EXPECT_EQ(out->encode(line.render(later)), "\u280b Working... (1.25s) \u2838\n");
  EXPECT_EQ(line.base_text().plain(), "\u280b Working... (1.25s)");
  EXPECT_EQ(line.measure(later).maximum, 22);
  state.start_stream_timer(1.0);
  const auto server = build_progress_footer(
      {.state = &state, .steps = &steps, .started_at = 18.75, .server_elapsed_time = 99.0});
  EXPECT_EQ(dynamic_cast<const TrailingSpinnerLine&>(*server->items()[0]).base_text().plain(),
            "\u280b Working... (99.00s)");
}

TEST(ToolTitles, DelegationAndNames) {
  EXPECT_TRUE(is_delegation_tool("delegate_to_x"));
  EXPECT_TRUE(is_delegation_tool("delegate_x"));
  EXPECT_TRUE(is_delegation_tool("call_SUB_AGENT"));
  EXPECT_FALSE(is_delegation_tool("Delegate_to_x"));
  EXPECT_FALSE(is_delegation_tool("web_search"));
  struct Case {
    std::string name, title;
  } cases[] = {
      {"delegate_to_research_agent", "Sub-Agent: research_agent"},
      {"delegate_writer", "Sub-Agent: writer"},
      {"delegate_to_", "Sub-Agent: "},
      {"call_sub_agent_x", "Call Sub Agent X"},
      {"tools/web_search.py", "Web Search"},
      {"a/b/c.tar.gz", "C"},
      {"JSONParser_tool", "Jsonparser Tool"},
      {"v2beta_reader", "V2Beta Reader"},
      {"web__fetch__page", "Web  Fetch  Page"},
      {".hidden", ""},
      {"dir/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(format_tool_title(c.name), c.title) << c.name;
  EXPECT_EQ(_strip_path_and_extension("x/y.z"), "y");
  EXPECT_EQ(_delegation_tool_title("web"), std::nullopt);
}

}  // namespace
}  // namespace rovid_uve
