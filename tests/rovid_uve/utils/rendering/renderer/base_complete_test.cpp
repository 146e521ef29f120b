// The end of a run in the stream renderer, on a capture console: the final
// duration, lingering steps, the final-result panel printed once, the
// static summary, the line break after directly streamed tokens, the
// completion note, and the summary drawn again after the transcript view.
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "console/io.hpp"
#include "renderer_testing.hpp"

namespace rovid_uve {
namespace {

using namespace renderer_testing;
using base::Json;

struct Setup {
  RendererConfig cfg;
  bool verbose = false;
  int width = 60;
};

struct RunScreen {
  explicit RunScreen(Setup setup = {})
      : console(console::Console::capture(setup.width)),
        renderer(std::make_unique<TestRenderer>(
            RichStreamRendererOptions{.console = console, .cfg = setup.cfg, .verbose = setup.verbose})) {}
  // What was printed since the last call.
  std::string take() {
    std::string all = console->captured();
    std::string fresh = all.substr(seen);
    seen = all.size();
    return fresh;
  }
  std::shared_ptr<console::Console> console;
  std::unique_ptr<TestRenderer> renderer;
  std::size_t seen = 0;
};

RunStats stats_of(double started, std::optional<double> finished) {
  RunStats stats;
  stats.started_at = started;
  stats.finished_at = finished;
  return stats;
}

TEST(RunCompletion, FinalDurationIsRecordedOnceAndOnlyGrows) {
  struct Case {
    std::vector<std::pair<Json, bool>> calls;  // duration, overwrite
    std::optional<double> seconds;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {{{12.5, false}, {3.0, false}}, 12.5, "12.50s"},
      {{{"12.5", false}}, 12.5, "12.50s"},
      {{{" 7 ", false}}, 7.0, "7.00s"},
      {{{"soon", false}}, std::nullopt, std::nullopt},
      {{{Json::object(), false}}, std::nullopt, std::nullopt},
      {{{nullptr, false}}, std::nullopt, std::nullopt},
      {{{-4.0, false}}, 0.0, "<1ms"},
      {{{12.5, false}, {10.0, true}}, 12.5, "12.50s"},
      {{{12.5, false}, {20.0, true}}, 20.0, "20.00s"},
      {{{65.0, true}}, 65.0, "1m 5.0s"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    RunScreen run;
    for (const auto& [duration, overwrite] : cases[i].calls) run.renderer->update_final_duration(duration, overwrite);
    EXPECT_EQ(run.renderer->state().final_duration_seconds, cases[i].seconds) << i;
    EXPECT_EQ(run.renderer->state().final_duration_text, cases[i].text) << i;
  }
}

TEST(RunCompletion, LingeringStepsAreClosedWithUnknownDurations) {
  RunScreen run;
  StepManager& steps = run.renderer->steps();
  Step a = tool("a", "x", "running");
  a.duration_ms = 1500;
  add_step(steps, a);
  Step b = tool("b", "y", "failed");
  b.duration_source = "timeline";
  add_step(steps, b, "a");
  Step c = tool("c", "z");
  c.duration_ms = 40;
  c.duration_source = "provided";
  add_step(steps, c);
  run.renderer->finish_running_steps();
  const auto check = [&] {
    const Step& sa = *steps.get("a");
    EXPECT_EQ(sa.status, "finished");
    EXPECT_TRUE(sa.duration_unknown);
    EXPECT_EQ(sa.duration_ms, 1500);
    EXPECT_EQ(sa.duration_source, "unknown");
    const Step& sb = *steps.get("b");
    EXPECT_EQ(sb.status, "finished");
    EXPECT_TRUE(sb.duration_unknown);
    EXPECT_EQ(sb.duration_ms, 0);
    EXPECT_EQ(sb.duration_source, "timeline");
    const Step& sc = *steps.get("c");  // finished before: untouched
    EXPECT_FALSE(sc.duration_unknown);
    EXPECT_EQ(sc.duration_source, "provided");
  };
  check();
  run.renderer->finish_running_steps();
  check();
  EXPECT_EQ(run.renderer->format_step_status(*steps.get("a")), "[??s]");
}

TEST(RunCompletion, FinalPanelIsPrintedOnceInVerboseMode) {
  RunScreen run({.verbose = true});
  TestRenderer& r = *run.renderer;
  r.print_final_panel_if_needed();
  EXPECT_EQ(run.take(), "");
  r.state().set_final_output("  \n ");
  r.print_final_panel_if_needed();
  EXPECT_EQ(run.take(), "");  // blank: nothing
  EXPECT_FALSE(r.state().printed_final_output);
  r.state().set_final_output("The answer is 42.");
  r.update_final_duration(2.0);
  r.print_final_panel_if_needed();
  const std::string printed = run.take();
  EXPECT_NE(printed.find(" Final Result · 2.00s "), std::string::npos) << printed;
  EXPECT_NE(printed.find("The answer is 42."), std::string::npos) << printed;
  EXPECT_TRUE(r.state().printed_final_output);
  r.print_final_panel_if_needed();
  r.on_complete(stats_of(0.0, 1.0));
  EXPECT_EQ(run.take().find("Final Result"), std::string::npos);  // not again
}

TEST(RunCompletion, FinalPanelCases) {
  struct Case {
    const char* name;
    bool verbose, direct, transcript;
    std::string printed;
    bool flag;
  };
  for (const Case& c : {Case{"normal mode", false, false, false, "", false},
                        Case{"tokens streamed directly", false, true, false, "\n", true},
                        Case{"transcript view", true, false, true, "", false}}) {
    RunScreen run({.verbose = c.verbose});
    TestRenderer& r = *run.renderer;
    r.state().append_transcript_text("streamed answer");
    r.streaming_tokens_directly() = c.direct;
    if (c.transcript) r.set_transcript_mode(true);
    run.take();
    r.print_final_panel_if_needed();
    EXPECT_EQ(run.take(), c.printed) << c.name;
    EXPECT_EQ(r.state().printed_final_output, c.flag) << c.name;
  }
}

// A run with one finished tool step and an answer.
void feed(TestRenderer& r) {
  r.on_start(Json{{"agent_name", "demo"}, {"input_message", "What is 6 x 7?"}});
  Step step = tool("t1", "calculator", "running");
  add_step(r.steps(), step);
  r.state().append_transcript_text("The answer is 42.");
}

TEST(RunCompletion, LiveModeLeavesTheLastFrame) {
  ScriptedClock clock;
  RunScreen run;
  TestRenderer& r = *run.renderer;
  feed(r);
  run.take();
  r.ensure_live();
  r.on_complete(stats_of(1000.0, 1002.5));
  EXPECT_TRUE(r.state().finalizing_ui);
  EXPECT_EQ(r.live(), nullptr);
  // On a console that is no terminal the region writes its last frame once.
  EXPECT_EQ(run.take(),
            "Press Ctrl+T to inspect raw transcript events.\n"
            " ───────────────────────── Steps ────────────────────────── \n"
            "  🤖 Demo (calculator) [??s] ✓                              \n"
            "       What is 6 x 7?                                       \n"
            " ────────────────────────────────────────────────────────── \n"
            " ────────────────── Final Result · 2.50s ────────────────── \n"
            "  The answer is 42.                                         \n"
            " ────────────────────────────────────────────────────────── \n");
  EXPECT_FALSE(r.state().printed_final_output);
}

TEST(RunCompletion, StaticSummaryWhenLiveModeIsOff) {
  ScriptedClock clock;
  RunScreen run({.cfg = {.live = false}, .verbose = true});
  TestRenderer& r = *run.renderer;
  feed(r);
  r.print_final_panel_if_needed();  // the final answer arrived
  run.take();
  r.on_complete(stats_of(1000.0, 1001.0));
  const std::string printed = run.take();
  // Header, then query, steps and final panels, each with a blank line.
  EXPECT_TRUE(printed.starts_with("Demo · 1.00s\n\n")) << printed;
  EXPECT_NE(printed.find(" User Request "), std::string::npos) << printed;
  EXPECT_NE(printed.find("🤖 Demo (calculator) [??s] ✓"), std::string::npos) << printed;
  EXPECT_NE(printed.find(" Final Result · 1.00s "), std::string::npos) << printed;
  EXPECT_TRUE(printed.ends_with("─ \n\n")) << printed;
  EXPECT_EQ(printed.find("Press Ctrl+T"), std::string::npos);
}

TEST(RunCompletion, DirectlyStreamedTokensGetALineBreakOnly) {
  RunScreen run;
  TestRenderer& r = *run.renderer;
  feed(r);
  r.streaming_tokens_directly() = true;
  run.take();
  r.print_final_panel_if_needed();  // the final answer arrived
  r.on_complete(stats_of(0.0, 1.0));
  EXPECT_EQ(run.take(), "\n\n");
  EXPECT_TRUE(r.state().printed_final_output);
}

TEST(RunCompletion, CompletionNoteInTheTranscriptView) {
  RunScreen run({.cfg = {.live = false}});
  TestRenderer& r = *run.renderer;
  feed(r);
  r.set_transcript_mode(true);
  run.take();
  r.on_complete(stats_of(0.0, 1.0));
  const std::string printed = run.take();
  EXPECT_NE(printed.find(" Steps "), std::string::npos);
  EXPECT_TRUE(printed.ends_with(
      "Run finished. Press Ctrl+T to return to the summary view or \n"
      "stay here to inspect events. Use the post-run viewer for \n"
      "export.\n"))
      << printed;
}

TEST(RunCompletion, FinalizeWindowsTheStepsOnlyBeforeCompletion) {
  RunScreen run({.cfg = {.summary_display_window = 2}});
  TestRenderer& r = *run.renderer;
  for (int i = 0; i < 4; ++i) add_step(r.steps(), tool("s" + std::to_string(i), "x"));
  const auto draw_body = [&] {
    std::string out;
    for (const auto& renderable : r.finalize().second) out += draw(*renderable, 60);
    return out;
  };
  EXPECT_NE(draw_body().find("latest 2 of 4 steps shown"), std::string::npos);
  r.on_complete(stats_of(0.0, 1.0));
  EXPECT_EQ(draw_body().find("steps shown"), std::string::npos);
}

TEST(RunCompletion, SummaryAgainAfterLeavingTheTranscriptView) {
  RunScreen run;
  TestRenderer& r = *run.renderer;
  feed(r);
  r.on_complete(stats_of(0.0, 1.0));
  run.take();
  // Leaving the view after completion: header, request, then the panels
  // without the request, and live mode off.
  r.render_summary_static_sections();
  r.render_summary_after_transcript_toggle();
  const std::string printed = run.take();
  const std::size_t header = printed.find("🤖 demo"), request = printed.find(" User Request "),
                    steps = printed.find(" Steps "), final = printed.find(" Final Result");
  ASSERT_NE(header, std::string::npos) << printed;
  EXPECT_LT(header, request);
  EXPECT_LT(request, steps);
  EXPECT_LT(steps, final);
  EXPECT_EQ(printed.find(" User Request ", request + 1), std::string::npos);
  EXPECT_FALSE(r.cfg().live);
  EXPECT_EQ(r.live(), nullptr);
}

TEST(RunCompletion, LeavingTheTranscriptViewDuringTheStreamRefreshesTheRegion) {
  RunScreen run;
  TestRenderer& r = *run.renderer;
  feed(r);
  r.ensure_live();
  ASSERT_NE(r.live(), nullptr);
  run.take();
  r.render_summary_static_sections();
  r.render_summary_after_transcript_toggle();
  EXPECT_NE(r.live(), nullptr);
  EXPECT_TRUE(r.cfg().live);
  const std::string printed = run.take();
  EXPECT_NE(printed.find(" User Request "), std::string::npos);
  EXPECT_EQ(printed.find(" Steps "), std::string::npos);  // the region shows them
  r.close();
  r.close();
  EXPECT_NE(run.take().find(" Steps "), std::string::npos);
}

TEST(RunCompletion, QueryFallsBackToTheRootQuery) {
  RunScreen run;
  TestRenderer& r = *run.renderer;
  r.on_start(Json{{"query", "first question"}});
  r.state().meta = Json::object();
  run.take();
  r.render_summary_static_sections();
  const std::string printed = run.take();
  EXPECT_NE(printed.find("first question"), std::string::npos) << printed;
}

TEST(RunCompletion, Accessors) {
  RunScreen run;
  TestRenderer& r = *run.renderer;
  r.state().append_transcript_text("  hello ");
  r.state().append_transcript_text("world \n");
  EXPECT_EQ(r.get_aggregated_output(), "hello world");
  r.state().record_event(Json{{"kind", "token"}});
  Json events = r.get_transcript_events();
  events.push_back(Json{{"kind", "extra"}});
  EXPECT_EQ(r.state().events.size(), 1u);
  EXPECT_EQ(r.get_transcript_events(), (Json::array({Json{{"kind", "token"}}})));
}

}  // namespace
}  // namespace rovid_uve

namespace rovid_uve {
namespace {

using namespace renderer_testing;

TEST(TranscriptViewSwitch, StopsAndBringsBackTheRegionDuringTheStream) {
  auto console = console::Console::capture(60);
  TestRenderer r({.console = console});
  r.on_start(base::Json{{"agent_name", "demo"}, {"input_message", "Hi?"}});
  r.ensure_live();
  ASSERT_NE(r.live(), nullptr);
  r.toggle_transcript_mode();
  EXPECT_TRUE(r.transcript_mode_enabled());
  EXPECT_EQ(r.live(), nullptr);
  EXPECT_FALSE(r.cfg().live);
  r.ensure_live();  // events while the view shows start nothing
  EXPECT_EQ(r.live(), nullptr);
  console->clear_captured();
  r.toggle_transcript_mode();
  EXPECT_FALSE(r.transcript_mode_enabled());
  EXPECT_TRUE(r.cfg().live);
  ASSERT_NE(r.live(), nullptr);
  const std::string printed = console->captured();
  const std::size_t header = printed.find("🤖 demo"), request = printed.find(" User Request "),
                    notice = printed.find("Returning to the summary view. Streaming will continue here.");
  ASSERT_NE(header, std::string::npos) << printed;
  EXPECT_LT(header, request);
  EXPECT_LT(request, notice);
  r.close();
}

// The key thread switches the view (stopping the region) while the refresh
// thread redraws and the event thread hands in steps: no deadlock.
TEST(TranscriptViewSwitch, KeyThreadSwitchesWhileTheRegionRedraws) {
  auto io = std::make_shared<console::StringIO>();
  io->set_terminal(console::Stream::out, true);
  auto console = std::make_shared<console::Console>(console::ConsoleOptions{.force_terminal = true, .io = io});
  TestRenderer r({.console = console, .cfg = RendererConfig{.refresh_debounce = 0.001}});
  std::atomic<bool> done = false;
  std::thread keys([&] {
    while (!done) {
      r.toggle_transcript_mode();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  for (int i = 0; i < 200; ++i) {
    {
      const auto lock = r.lock_renderer();
      add_step(r.steps(), tool("s" + std::to_string(i), "x", "running"));
    }
    r.ensure_live();
  }
  done = true;
  keys.join();
  r.on_complete(RunStats{});
  EXPECT_EQ(r.live(), nullptr);
}

}  // namespace
}  // namespace rovid_uve

namespace rovid_uve {
namespace {

using namespace renderer_testing;
using base::Json;

// A renderer whose run has a root agent step (from a streamed step event).
std::unique_ptr<TestRenderer> with_root_step() {
  auto r = std::make_unique<TestRenderer>(RichStreamRendererOptions{.console = console::Console::capture(60)});
  r->on_start(Json{{"agent_name", "research-agent"}});
  r->on_event(Json{{"task_id", "task-1"},
                   {"context_id", "ctx-1"},
                   {"metadata",
                    {{"kind", "agent_step"},
                     {"step_id", "root"},
                     {"agent_name", "research-agent"},
                     {"status", "running"},
                     {"time", 1.0},
                     {"tool_info", {{"name", "research-agent"}}}}}});
  return r;
}

TEST(RootDuration, MillisecondsHalvesToEvenAndSource) {
  struct Case {
    std::optional<double> seconds;
    std::optional<std::int64_t> ms;
  };
  for (const Case& c : {Case{12.3456, 12346}, Case{0.0025, 2}, Case{0.0035, 4}, Case{-1.0, 0},
                        Case{std::nullopt, std::nullopt},
                        Case{std::numeric_limits<double>::infinity(), std::nullopt},
                        Case{std::numeric_limits<double>::quiet_NaN(), std::nullopt}}) {
    auto r = with_root_step();
    ASSERT_TRUE(r->root_agent_step_id());
    const StepPtr root = r->steps().get(*r->root_agent_step_id());
    root->duration_ms.reset();
    r->apply_root_duration(c.seconds);
    EXPECT_EQ(root->duration_ms, c.ms) << c.seconds.value_or(-99);
    if (c.ms) {
      EXPECT_EQ(root->status, "finished");
      EXPECT_EQ(root->duration_source, "run");
    } else {
      EXPECT_EQ(root->status, "running");
    }
  }
  auto r = with_root_step();
  const StepPtr root = r->steps().get(*r->root_agent_step_id());
  root->duration_source = "metadata";
  r->apply_root_duration(3.0);
  EXPECT_EQ(root->duration_source, "metadata");
  EXPECT_EQ(root->duration_ms, 3000);
  // No root step known: nothing changes.
  TestRenderer bare({.console = console::Console::capture(60)});
  add_step(bare.steps(), tool("a", "x", "running"));
  bare.apply_root_duration(3.0);
  EXPECT_EQ(bare.steps().get("a")->status, "running");
}

TEST(RootDuration, StatisticsOnlyLengthenTheRecordedDuration) {
  struct Case {
    std::optional<double> recorded;
    double started, finished;
    double seconds;
  };
  for (const Case& c : {Case{12.5, 100.0, 110.0, 12.5}, Case{12.5, 100.0, 120.0, 20.0},
                        Case{std::nullopt, 100.0, 99.0, 0.0}, Case{std::nullopt, 100.0, 101.5, 1.5}}) {
    auto r = with_root_step();
    if (c.recorded) r->update_final_duration(*c.recorded);
    r->on_complete(stats_of(c.started, c.finished));
    EXPECT_EQ(r->state().final_duration_seconds, c.seconds);
    const StepPtr root = r->steps().get(*r->root_agent_step_id());
    EXPECT_EQ(root->duration_ms, static_cast<std::int64_t>(c.seconds * 1000));
    EXPECT_EQ(root->status, "finished");
  }
  // Without a finish time the statistics give nothing.
  auto r = with_root_step();
  r->update_final_duration(4.0);
  r->on_complete(stats_of(0.0, std::nullopt));
  EXPECT_EQ(r->state().final_duration_seconds, 4.0);
}

}  // namespace
}  // namespace rovid_uve

namespace rovid_uve {
namespace {

// A stream whose every write fails.
class FailingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(RunCompletion, TerminalFailuresAtTheEndAreSwallowed) {
  FailingBuffer buffer;
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  for (const bool direct : {true, false}) {
    auto console = std::make_shared<console::Console>(console::ConsoleOptions{.width = 40, .out = &out});
    renderer_testing::TestRenderer r(
        {.console = console, .cfg = RendererConfig{.live = direct}});
    r.state().append_transcript_text("answer");
    r.streaming_tokens_directly() = direct;
    // The line break (tokens streamed directly) or each summary renderable.
    EXPECT_NO_THROW(r.on_complete(RunStats{})) << direct;
    EXPECT_EQ(r.state().printed_final_output, direct);
    EXPECT_NO_THROW(r.close());
  }
}

}  // namespace
}  // namespace rovid_uve
