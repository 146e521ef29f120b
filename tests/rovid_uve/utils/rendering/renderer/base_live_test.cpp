// The live region of the stream renderer on a virtual terminal screen: it
// starts lazily, redraws the latest state from its refresh thread, follows
// verbose mode and stops without raising; and the main panel with its title.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/logging.hpp"
#include "rovid_uve/utils/rendering/layout/progress.hpp"
#include "console/io.hpp"
#include "renderer_testing.hpp"
#include "support/virtual_screen.hpp"

namespace rovid_uve {
namespace {

using namespace renderer_testing;
using namespace std::chrono_literals;

// A renderer on a console that claims to be a terminal of the given size,
// and a screen fed with what it wrote.
struct Terminal {
  explicit Terminal(RendererConfig cfg = {}, bool verbose = false, int rows = 30, int cols = 60)
      : io(std::make_shared<console::StringIO>()), screen(rows, cols) {
    io->set_terminal(console::Stream::out, true);
    io->set_terminal_width(cols);
    io->set_terminal_height(rows);
    console = std::make_shared<console::Console>(console::ConsoleOptions{
        .force_terminal = true, .color_system = console::ColorSystem::none, .no_color = false, .io = io});
    renderer = std::make_unique<TestRenderer>(
        RichStreamRendererOptions{.console = console, .cfg = cfg, .verbose = verbose});
  }
  // The screen after everything written so far (only once no refresh
  // thread writes any more).
  std::string shown() {
    std::string all = io->out_text();
    screen.feed(std::string_view(all).substr(fed));
    fed = all.size();
    return screen.contents();
  }
  std::shared_ptr<console::StringIO> io;
  std::shared_ptr<console::Console> console;
  zid_test::VirtualScreen screen;
  std::size_t fed = 0;
  std::unique_ptr<TestRenderer> renderer;
};

// The text of the region's last frame.
std::string frame_text(const console::Live& live) {
  std::string out;
  for (const auto& line : live.frame()) out += console::line_text(line) + "\n";
  return out;
}

// Waits (at most a few seconds) until the region's frame holds `text`.
bool frame_shows(const console::Live& live, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (frame_text(live).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

TEST(LiveDisplay, StartsLazilyAndDrawsBothPanels) {
  ScriptedClock clock;
  Terminal term;
  TestRenderer& r = *term.renderer;
  r.on_start(base::Json{{"agent_name", "demo-agent"}, {"model", "small-model"}});
  EXPECT_EQ(r.live(), nullptr);
  r.ensure_live();
  ASSERT_NE(r.live(), nullptr);
  EXPECT_TRUE(r.live()->is_started());
  // The first frame, built at once, is drawn at the first redraw: steps
  // above the answer.
  ASSERT_TRUE(frame_shows(*r.live(), "Processing..."));
  const std::string frame = frame_text(*r.live());
  const std::size_t steps = frame.find("Steps"), main = frame.find("🤖 demo-agent • small-model  ✓");
  ASSERT_NE(steps, std::string::npos) << frame;
  ASSERT_NE(main, std::string::npos) << frame;
  EXPECT_LT(steps, main);
  EXPECT_NE(frame.find("No steps yet"), std::string::npos);
  EXPECT_NE(frame.find("Processing..."), std::string::npos);
  r.close();
  EXPECT_EQ(r.live(), nullptr);
  const std::string shown = term.shown();
  // The hint once, above the region whose last frame stays.
  EXPECT_EQ(shown,
            "─────────────── 🤖 demo-agent • small-model ────────────────\n"
            "Press Ctrl+T to inspect raw transcript events.\n"
            " ───────────────────────── Steps ──────────────────────────\n"
            "  No steps yet\n"
            " ──────────────────────────────────────────────────────────\n"
            " ───────────── 🤖 demo-agent • small-model  ✓ ─────────────\n"
            "  ⠋  Processing...\n"
            " ──────────────────────────────────────────────────────────\n");
}

TEST(LiveDisplay, RefreshThreadDrawsTheLatestState) {
  ScriptedClock clock;
  Terminal term({.refresh_debounce = 0.01});
  TestRenderer& r = *term.renderer;
  r.ensure_live();
  ASSERT_NE(r.live(), nullptr);
  add_step(r.steps(), tool("a", "web_search"));
  ASSERT_TRUE(frame_shows(*r.live(), "No steps yet"));
  r.ensure_live();
  EXPECT_TRUE(frame_shows(*r.live(), "Web search [<1ms]"));
  {
    // While the renderer is busy, the region keeps its last frame.
    const auto busy = r.render_steps_text();
    r.state().append_transcript_text("The answer is **42**.");
    r.ensure_live();
  }
  EXPECT_TRUE(frame_shows(*r.live(), "The answer is 42."));
  EXPECT_NE(frame_text(*r.live()).find("Final Result"), std::string::npos);
  r.close();
}

TEST(LiveDisplay, LastFrameOnStopShowsTheLatestState) {
  // No refresh thread to speak of: a rate of one frame per 100 s.
  Terminal term({.refresh_debounce = 100});
  TestRenderer& r = *term.renderer;
  r.ensure_live();
  add_step(r.steps(), tool("a", "web_search"));
  r.ensure_live();
  r.stop_live_display();
  EXPECT_EQ(r.live(), nullptr);
  const std::string shown = term.shown();
  EXPECT_NE(shown.find("Web search [<1ms]"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("No steps yet"), std::string::npos) << shown;
}

TEST(LiveDisplay, VerboseModePutsTheAnswerAboveAndTitlesIt) {
  ScriptedClock clock;
  Terminal term({}, /*verbose=*/true);
  TestRenderer& r = *term.renderer;
  r.on_start(base::Json{{"agent_name", "demo-agent"}});
  r.state().append_transcript_text("Partial answer");
  r.ensure_live();
  ASSERT_TRUE(frame_shows(*r.live(), "Partial answer"));
  const std::string frame = frame_text(*r.live());
  const std::size_t main = frame.find("🤖 demo-agent  ✓"), steps = frame.find("Steps");
  ASSERT_NE(main, std::string::npos) << frame;
  EXPECT_LT(main, steps);
  EXPECT_NE(frame.find("Partial answer"), std::string::npos);
  EXPECT_EQ(frame.find("Final Result"), std::string::npos);
  // A token written straight out does not stop the refreshes in verbose mode.
  r.streaming_tokens_directly() = true;
  r.refresh_live_panels();
  r.ensure_live(true);
  EXPECT_NE(r.live(), nullptr);
  r.close();
}

TEST(LiveDisplay, WhenNoRegionIsWanted) {
  struct Case {
    const char* name;
    RendererConfig cfg;
    bool transcript_mode, direct_tokens;
  };
  for (const Case& c : {Case{"live off", {.live = false}, false, false},
                        Case{"zero debounce", {.refresh_debounce = 0}, false, false},
                        Case{"negative debounce", {.refresh_debounce = -1}, false, false},
                        Case{"transcript view", {}, true, false},
                        Case{"tokens streamed directly", {}, false, true}}) {
    Terminal term(c.cfg);
    TestRenderer& r = *term.renderer;
    if (c.transcript_mode) {
      r.set_transcript_mode(true);
      r.cfg().live = true;  // only the view itself keeps the region away
    }
    r.streaming_tokens_directly() = c.direct_tokens;
    const std::size_t before = term.io->out_text().size();
    r.ensure_live();
    r.ensure_live(true);
    EXPECT_EQ(r.live(), nullptr) << c.name;
    EXPECT_EQ(term.io->out_text().size(), before) << c.name;  // no region, no hint
    EXPECT_FALSE(r.summary_hint_printed_once()) << c.name;
  }
}

TEST(LiveDisplay, SummaryHintOnceAndNotWhileFinalizing) {
  Terminal term;
  TestRenderer& r = *term.renderer;
  r.state().finalizing_ui = true;
  r.ensure_live();
  EXPECT_FALSE(r.summary_hint_printed_once());
  r.state().finalizing_ui = false;
  for (int i = 0; i < 3; ++i) r.ensure_live(true);
  r.close();
  const std::string out = term.io->out_text();
  const std::string hint = "Press Ctrl+T to inspect raw transcript events.";
  ASSERT_NE(out.find(hint), std::string::npos);
  EXPECT_EQ(out.find(hint, out.find(hint) + 1), std::string::npos);
}

TEST(LiveDisplay, VerbositySwitchStopsAndRestartsTheRegion) {
  Terminal term;
  TestRenderer& r = *term.renderer;
  r.ensure_live();
  const console::Live* first = r.live();
  ASSERT_NE(first, nullptr);
  // The current value changes nothing.
  r.apply_verbosity(false);
  EXPECT_EQ(r.live(), first);
  r.apply_verbosity(true);
  EXPECT_TRUE(r.verbose());
  EXPECT_FALSE(r.cfg().live);
  EXPECT_EQ(r.live(), nullptr);
  r.ensure_live();
  EXPECT_EQ(r.live(), nullptr);  // verbose mode set at run time has no region
  r.apply_verbosity(false);
  EXPECT_TRUE(r.cfg().live);
  ASSERT_NE(r.live(), nullptr);
  EXPECT_TRUE(r.live()->is_started());
  // Not while the transcript view shows or tokens went straight out.
  r.apply_verbosity(true);
  r.streaming_tokens_directly() = true;
  r.apply_verbosity(false);
  EXPECT_TRUE(r.cfg().live);
  EXPECT_EQ(r.live(), nullptr);
}

TEST(LiveDisplay, ShutdownTwiceAndWithoutReset) {
  Terminal term;
  TestRenderer& r = *term.renderer;
  r.shutdown_live();  // nothing to stop
  r.ensure_live();
  r.shutdown_live(false);
  ASSERT_NE(r.live(), nullptr);  // stopped but kept
  EXPECT_FALSE(r.live()->is_started());
  r.shutdown_live();
  EXPECT_EQ(r.live(), nullptr);
  r.shutdown_live();
  EXPECT_EQ(r.live(), nullptr);
}

// A stream whose every write fails.
class FailingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(LiveDisplay, AFailingStopIsLoggedAndTheRegionLetGo) {
  FailingBuffer buffer;
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  auto console = std::make_shared<console::Console>(console::ConsoleOptions{.width = 40, .out = &out});
  auto capture = std::make_shared<base::logging::CaptureHandler>();
  base::logging::Logger& logger = base::logging::get_logger("rovid_uve.run_renderer");
  logger.add_handler(capture);
  {
    TestRenderer r({.console = console});
    r.ensure_live();
    ASSERT_NE(r.live(), nullptr);
    EXPECT_NO_THROW(r.stop_live_display());
    EXPECT_EQ(r.live(), nullptr);
    // A new region can start: the console let go of the failed one.
    r.ensure_live();
    EXPECT_NE(r.live(), nullptr);
  }  // the destructor's stop fails quietly
  logger.remove_handler(capture);
  const auto messages = capture->messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "Failed to stop live display");
}

TEST(MainPanel, NormalModeShowsFinalResultOnceTextArrives) {
  ScriptedClock clock;
  auto r = std::make_unique<TestRenderer>(RichStreamRendererOptions{.console = console::Console::capture(60)});
  r->on_start(base::Json{{"agent_name", "demo-agent"}});
  std::string drawn = draw(*r->render_main_panel(), 60);
  EXPECT_NE(drawn.find("🤖 demo-agent  ✓"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("Processing..."), std::string::npos) << drawn;
  r->state().append_transcript_text("   ");
  EXPECT_NE(draw(*r->render_main_panel(), 60).find("Processing..."), std::string::npos);
  r->state().append_transcript_text("Hello there");
  drawn = draw(*r->render_main_panel(), 60);
  EXPECT_NE(drawn.find("Final Result"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("Hello there"), std::string::npos) << drawn;
  EXPECT_EQ(r->format_enhanced_main_title(), "🤖 demo-agent  ✓");  // no clock time passed
}

TEST(MainPanel, TitleElapsedTimeAndSlowMarks) {
  struct Case {
    int top_level;
    bool running;
    double elapsed;
    std::string suffix;
  };
  for (const Case& c : {Case{0, false, 0, ""}, Case{1, true, 90, " · 1m 30.0s"}, Case{2, true, 90, " · 1m 30.0s 🐌"},
                        Case{2, true, 60, " · 1m 0.0s ⚠️"}, Case{2, true, 60.5, " · 1m 0.5s 🐌"},
                        Case{2, true, 30, " · 30.00s"}, Case{2, true, 30.5, " · 30.50s ⚠️"},
                        Case{2, false, 90, " · 1m 30.0s"}}) {
    ScriptedClock clock;
    TestRenderer r({.console = console::Console::capture(60)});
    clock.now = 1000.0 - c.elapsed;
    r.on_start(base::Json{{"agent_name", "demo"}});
    clock.now = 1000.0;
    for (int i = 0; i < c.top_level; ++i)
      add_step(r.steps(), tool("s" + std::to_string(i), "x", c.running && i == 0 ? "running" : "finished"));
    const AnalysisProgressInfo info = r.get_analysis_progress_info();
    EXPECT_EQ(info.total_steps, static_cast<std::size_t>(c.top_level));
    EXPECT_EQ(info.has_running_steps, c.running);
    const std::string title = r.format_enhanced_main_title();
    const std::string head = "🤖 demo  ✓";
    // The spinner frame may move on between the two readings.
    EXPECT_TRUE(title.starts_with("🤖 demo  ")) << title;
    EXPECT_TRUE(title.ends_with(c.suffix)) << c.elapsed << ": " << title;
    if (!c.running) {
      EXPECT_EQ(title, head + c.suffix);
    }
  }
}

TEST(MainPanel, ServerElapsedTimeWinsAndNestedStepsNeverMarkSlow) {
  ScriptedClock clock;
  TestRenderer r({.console = console::Console::capture(60)});
  clock.now = 988.0;
  r.on_start(base::Json::object());
  clock.now = 1000.0;
  EXPECT_DOUBLE_EQ(r.get_analysis_progress_info().elapsed_time, 12.0);
  r.stream_processor().server_elapsed_time = 5;
  EXPECT_DOUBLE_EQ(r.get_analysis_progress_info().elapsed_time, 5.0);
  EXPECT_TRUE(r.format_enhanced_main_title().ends_with(" · 5.00s"));
  // One top-level step with a running nested one: running, never slow.
  r.stream_processor().server_elapsed_time = 500;
  add_step(r.steps(), tool("root", "agent"));
  add_step(r.steps(), tool("child", "x", "running"), "root");
  const AnalysisProgressInfo info = r.get_analysis_progress_info();
  EXPECT_EQ(info, (AnalysisProgressInfo{1, 500.0, true}));
  EXPECT_TRUE(r.format_enhanced_main_title().ends_with(" · 8m 20.0s"));
  // Neither clock: no elapsed part.
  TestRenderer fresh({.console = console::Console::capture(60)});
  EXPECT_EQ(fresh.get_analysis_progress_info(), (AnalysisProgressInfo{0, 0.0, false}));
  EXPECT_EQ(fresh.format_enhanced_main_title(), "Assistant  ✓");
}

TEST(MainPanel, StepsPanelTemplateFallbacks) {
  TestRenderer r({.console = console::Console::capture(40)});
  EXPECT_EQ(r.last_steps_panel_template(), nullptr);
  const auto frame = r.build_live_frame();
  ASSERT_NE(r.last_steps_panel_template(), nullptr);
  const std::string drawn = draw(*frame, 40);
  EXPECT_TRUE(drawn.starts_with(" ─────────────── Steps ──────────────── \n  No steps yet")) << drawn;
  EXPECT_NE(drawn.find("\n ──────────── Assistant  ✓ ──────────── \n"), std::string::npos) << drawn;
}

// The event thread hands in steps while the key thread switches verbose
// mode and stops the region, and the refresh thread redraws: no deadlock,
// and (under the sanitizers) no fault.
TEST(LiveDisplay, ThreadsShareTheRendererSafely) {
  Terminal term({.refresh_debounce = 0.001});
  TestRenderer& r = *term.renderer;
  std::atomic<bool> done = false;
  std::thread events([&] {
    for (int i = 0; i < 300; ++i) {
      {
        const auto lock = r.lock_renderer();
        add_step(r.steps(), tool("s" + std::to_string(i), "x", i % 2 ? "running" : "finished"));
        r.state().append_transcript_text("word ");
      }
      r.ensure_live();
    }
    done = true;
  });
  std::thread keys([&] {
    bool verbose = false;
    while (!done) {
      verbose = !verbose;
      r.apply_verbosity(verbose);
      r.stop_live_display();
      std::this_thread::sleep_for(1ms);
    }
  });
  events.join();
  keys.join();
  r.close();
  EXPECT_EQ(r.live(), nullptr);
}

}  // namespace
}  // namespace rovid_uve
