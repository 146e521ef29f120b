// The Steps panel of the live renderer: status texts of running and
// finished steps on both clocks, the summary window, the placeholder panel
// and the progress footer, drawn on a capture console.
#include <gtest/gtest.h>

#include "renderer_testing.hpp"

namespace rovid_uve {
namespace {

using namespace renderer_testing;

std::unique_ptr<TestRenderer> make_renderer(RendererConfig cfg = {}) {
  return std::make_unique<TestRenderer>(
      RichStreamRendererOptions{.console = console::Console::capture(80), .cfg = cfg});
}

TEST(StepsPanel, RunningStepElapsedTimes) {
  struct Case {
    double elapsed;
    std::string text;
  };
  for (const Case& c : {Case{0.1, "[0.10s]"}, Case{0.0996, "[100ms]"}, Case{0.05, "[50ms]"}, Case{0.0004, ""},
                        Case{0.0005, ""}, Case{0.0015, "[2ms]"}, Case{0.0025, "[2ms]"}, Case{125, "[125.00s]"},
                        Case{-3, ""}}) {
    ScriptedClock clock;
    clock.now = c.elapsed;
    auto r = make_renderer();
    const StepPtr step = running(r->steps(), "a", 0.0);
    EXPECT_EQ(r->format_step_status(*step), c.text) << c.elapsed;
    const StepStatusOverrides overrides = r->build_step_status_overrides();
    EXPECT_EQ(overrides.contains("a"), !c.text.empty()) << c.elapsed;
  }
}

TEST(StepsPanel, FinishedBadges) {
  struct Case {
    std::optional<std::int64_t> ms;
    bool unknown;
    std::string badge;
  };
  for (const Case& c : {Case{0, false, "[<1ms]"}, Case{42, false, "[42ms]"}, Case{99, false, "[99ms]"},
                        Case{100, false, "[0.10s]"}, Case{1234, false, "[1.23s]"}, Case{60000, false, "[60.00s]"},
                        Case{std::nullopt, false, "[<1ms]"}, Case{-5, false, "[<1ms]"}, Case{1234, true, "[??s]"},
                        Case{std::nullopt, true, "[??s]"}}) {
    Step step = tool("a", "x");
    step.duration_ms = c.ms;
    step.duration_unknown = c.unknown;
    step.duration_source = "timeline";
    EXPECT_EQ(TestRenderer::format_finished_badge(step), c.badge);
    auto r = make_renderer();
    EXPECT_EQ(r->format_step_status(step), c.badge);
  }
}

TEST(StepsPanel, ServerClockWinsWhenBothTimesAreKnown) {
  ScriptedClock clock;
  clock.now = 1005.0;
  auto r = make_renderer();
  const StepPtr a = running(r->steps(), "a", 1000.0);
  const StepPtr b = running(r->steps(), "b", 1004.0);
  r->step_server_start_times()["a"] = 10.0;
  // No server time yet: both on the monotonic clock.
  EXPECT_EQ(r->format_step_status(*a), "[5.00s]");
  r->stream_processor().server_elapsed_time = 12.5;
  EXPECT_EQ(r->format_step_status(*a), "[2.50s]");
  EXPECT_EQ(r->format_step_status(*b), "[1.00s]");  // no server start: monotonic
  r->step_server_start_times()["a"] = 13.0;
  EXPECT_DOUBLE_EQ(r->calculate_step_elapsed_time(*a), 0.0);
  EXPECT_EQ(r->build_step_status_overrides(), (StepStatusOverrides{{"b", "[1.00s]"}}));
}

TEST(StepsPanel, OverridesCoverTopLevelStepsOnly) {
  ScriptedClock clock;
  auto r = make_renderer();
  running(r->steps(), "root", 999.0, "agent");
  Step child = tool("child", "x", "running");
  child.started_at = 998.0;
  add_step(r->steps(), child, "root");
  Step done = tool("done", "y");
  done.duration_ms = 250;
  add_step(r->steps(), done);
  r->steps().state().link_root("ghost");  // an id with no step is skipped
  EXPECT_EQ(r->build_step_status_overrides(), (StepStatusOverrides{{"done", "[0.25s]"}, {"root", "[1.00s]"}}));
}

TEST(StepsPanel, FailedAndStoppedStepsCountAsRunning) {
  ScriptedClock clock;
  auto r = make_renderer();
  EXPECT_FALSE(r->has_running_steps());
  add_step(r->steps(), tool("done", "x"));
  EXPECT_FALSE(r->has_running_steps());
  Step failed = tool("failed", "y", "failed");
  failed.started_at = 999.5;
  failed.duration_ms = 10;
  add_step(r->steps(), failed, "done");
  EXPECT_TRUE(r->has_running_steps());  // nested steps count
  EXPECT_EQ(r->format_step_status(failed), "[0.50s]");
  // The footer counts failed steps as done: none is drawn.
  const std::string drawn = draw(*r->render_steps_text(), 80);
  EXPECT_EQ(drawn.find("Working"), std::string::npos) << drawn;
}

TEST(StepsPanel, SummaryWindow) {
  struct Case {
    std::optional<int> setting;
    long long window;
  };
  for (const Case& c : {Case{20, 20}, Case{3, 3}, Case{0, 0}, Case{std::nullopt, 0}, Case{-4, -4}}) {
    auto r = make_renderer({.summary_display_window = c.setting});
    EXPECT_EQ(r->summary_window_size(), c.window);
    r->state().finalizing_ui = true;
    EXPECT_EQ(r->summary_window_size(), 0);
  }
  // The layout gets the window only when it is above 0.
  for (const std::optional<int> setting : {std::optional<int>(-4), std::optional<int>(0), std::optional<int>()}) {
    auto r = make_renderer({.summary_display_window = setting});
    for (int i = 0; i < 25; ++i) add_step(r->steps(), tool("s" + std::to_string(i), "x"));
    const std::string drawn = draw(*r->render_steps_text(), 80);
    EXPECT_EQ(drawn.find("steps shown"), std::string::npos);
  }
  auto r = make_renderer({.summary_display_window = 3});
  for (int i = 0; i < 5; ++i) add_step(r->steps(), tool("s" + std::to_string(i), "step_" + std::to_string(i)));
  EXPECT_EQ(draw(*r->render_steps_text(), 80),
            "… (latest 3 of 5 steps shown; continuing with 🔧 Step 2)\n"
            "🔧 Step 2 [<1ms] ✓\n"
            "🔧 Step 3 [<1ms] ✓\n"
            "🔧 Step 4 [<1ms] ✓\n"
            "2 earlier steps hidden. Press Ctrl+T to inspect the full transcript.\n");
  r->state().finalizing_ui = true;  // the final form shows every step
  EXPECT_EQ(draw(*r->render_steps_text(), 80),
            "🔧 Step 0 [<1ms] ✓\n🔧 Step 1 [<1ms] ✓\n🔧 Step 2 [<1ms] ✓\n🔧 Step 3 [<1ms] ✓\n🔧 Step 4 [<1ms] ✓\n");
}

TEST(StepsPanel, PlaceholderWithoutSteps) {
  auto r = make_renderer();
  const auto panel = r->resolve_steps_panel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->options().title->plain(), "Steps");
  EXPECT_EQ(panel->options().border_style, console::Style::parse("blue"));
  EXPECT_EQ(draw(panel->content(), 80), "No steps yet\n");
  // A fresh text each time: a second panel does not share the first's body.
  EXPECT_NE(&r->resolve_steps_panel()->content(), &panel->content());
  auto out = console::Console::capture(30, console::ColorSystem::standard);
  out->print(*r->render_steps_text());
  EXPECT_EQ(out->captured(), "\x1b[2mNo steps yet\x1b[0m\n");
}

TEST(StepsPanel, ProgressFooterJoinsTheBodyFlat) {
  ScriptedClock clock;
  auto r = make_renderer();
  clock.now = 990.0;
  r->on_start(base::Json::object());
  clock.now = 1000.0;
  running(r->steps(), "a", 999.0, "web_search");
  add_step(r->steps(), tool("b", "fetch"));
  const auto [panel, body] = r->prepare_steps_renderable(true);
  EXPECT_EQ(r->last_steps_panel_template(), panel);
  const auto* group = dynamic_cast<const console::Group*>(body.get());
  ASSERT_NE(group, nullptr);
  // A body that is no group: a group of the body and the footer.
  ASSERT_EQ(group->items().size(), 2u);
  EXPECT_EQ(group->items()[0].get().get(), &panel->content());
  const std::string drawn = draw(*r->render_steps_text(), 80);
  EXPECT_EQ(drawn.substr(0, drawn.find('\n') + 1), "🔧 Web search [1.00s]\n");
  EXPECT_NE(drawn.find("Working... (10.00s) ⠋"), std::string::npos) << drawn;

  // Without progress, in the final phase: the panel's own body, as a group.
  const auto [same_panel, plain] = r->prepare_steps_renderable(false);
  EXPECT_EQ(plain.get(), &same_panel->content());
  EXPECT_EQ(draw(*r->build_steps_body(false), 80), "🔧 Web search [1.00s]\n🔧 Fetch [<1ms] ✓\n");
  r->state().finalizing_ui = true;
  EXPECT_EQ(draw(*r->render_steps_text(), 80), "🔧 Web search [1.00s]\n🔧 Fetch [<1ms] ✓\n");
}

TEST(StepsPanel, FooterAfterAWindowedBodyIsOneFlatGroup) {
  ScriptedClock clock;
  auto r = make_renderer({.summary_display_window = 1});
  add_step(r->steps(), tool("a", "fetch"));
  running(r->steps(), "b", 999.0, "web_search");
  const auto [panel, body] = r->prepare_steps_renderable(true);
  const auto* panel_body = dynamic_cast<const console::Group*>(&panel->content());
  ASSERT_NE(panel_body, nullptr);  // notice, rows, notice
  const auto* group = dynamic_cast<const console::Group*>(body.get());
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->items().size(), panel_body->items().size() + 1);
  for (std::size_t i = 0; i < panel_body->items().size(); ++i)
    EXPECT_EQ(group->items()[i].get(), panel_body->items()[i].get());
  EXPECT_EQ(draw(*r->render_steps_text(), 80),
            "… (latest 1 of 2 steps shown; continuing with 🔧 Web search)\n"
            "🔧 Web search [1.00s]\n"
            "1 earlier step hidden. Press Ctrl+T to inspect the full transcript.\n"
            "Working... ⠋\n");
}

}  // namespace
}  // namespace rovid_uve
