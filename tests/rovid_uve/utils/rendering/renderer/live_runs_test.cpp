// Whole runs fed to the live renderer, as the run-streaming code feeds them:
// the start metadata, every event, the completion. The final terminal
// screen (a libvterm screen fed every byte written) is compared with golden
// files under tests/data/rendering/live/, at 80x24 and 120x40; so are the
// final output and the static summary at the end of a run, plain and in
// truecolor. A long run on a real pseudo-terminal, fed at full speed while
// the live region refreshes, loses no event and leaves the screen right.
//
// The runs are JSONL files under tests/data/rendering/runs/: the first line
// holds the start metadata under "on_start", every further line is one
// event. The monotonic clock is scripted (a quarter second per event) and
// the events carry server times, so durations and titles are fixed; only
// the spinner of the progress footer follows the wall clock, and its frames
// are read as one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/json.hpp"
#include "console/io.hpp"
#include "renderer_testing.hpp"
#include "support/golden.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/scoped_tz.hpp"
#include "support/virtual_screen.hpp"

namespace rovid_uve {
namespace {

using base::Json;
using renderer_testing::ScriptedClock;

struct RunScript {
  Json meta = Json::object();
  std::vector<Json> events;
};

RunScript load_run(const std::string& name) {
  std::ifstream in(zid_test::data_path("rendering/runs/" + name + ".jsonl"));
  EXPECT_TRUE(in.good()) << name;
  RunScript run;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    Json value = base::loads(line);
    if (first) {
      run.meta = value["on_start"];
      first = false;
    } else {
      run.events.push_back(std::move(value));
    }
  }
  return run;
}

// Start, every event a quarter second after the one before (received a
// quarter second apart too), completion.
void play(RichStreamRenderer& renderer, const RunScript& run, ScriptedClock& clock) {
  const base::DateTime received = base::DateTime::utc(2026, 3, 1, 9, 30);
  RunStats stats;
  stats.started_at = clock.now;
  renderer.on_start(run.meta);
  long long quarter = 0;
  for (Json ev : run.events) {
    clock.now = clock.now + 0.25;
    ev["received_at"] = (received + base::DateTime::Micros(250000 * quarter++)).isoformat();
    renderer.on_event(std::move(ev));
  }
  clock.now = clock.now + 0.25;
  stats.finished_at = clock.now.load();
  renderer.on_complete(stats);
}

// Every braille spinner frame (U+2800 to U+28FF) read as the first one.
std::string same_spinner_frames(std::string text) {
  for (std::size_t at = 0; at + 2 < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) == 0xE2 && (static_cast<unsigned char>(text[at + 1]) & 0xFC) == 0xA0) {
      text.replace(at, 3, "\u280B");
      at += 2;
    }
  }
  return text;
}

struct Terminal {
  std::shared_ptr<console::StringIO> io = std::make_shared<console::StringIO>();
  std::shared_ptr<console::Console> console;

  Terminal(int cols, int rows) {
    io->set_terminal(console::Stream::out, true);
    io->set_terminal_width(cols);
    io->set_terminal_height(rows);
    io->set_color_system(console::ColorSystem::truecolor);
    console = std::make_shared<console::Console>(console::ConsoleOptions{.io = io});
  }
};

struct ScreenCase {
  std::string run;
  int cols, rows;
};

class LiveRunScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(LiveRunScreens, FinalScreenMatchesItsGolden) {
  const ScreenCase& c = GetParam();
  ScriptedClock clock;
  Terminal terminal(c.cols, c.rows);
  {
    // The tool calls' outputs are shown as snapshot panels above the live
    // region as the calls finish.
    RichStreamRenderer renderer(
        {.console = terminal.console, .cfg = RendererConfig{.append_finished_snapshots = c.run == "parallel_tools"}});
    play(renderer, load_run(c.run), clock);
    renderer.close();
  }
  zid_test::VirtualScreen screen(c.rows, c.cols);
  screen.feed(terminal.io->out_text());
  const std::string contents = same_spinner_frames(screen.contents());
  zid_test::expect_golden("rendering/live/" + c.run + "_" + std::to_string(c.cols) + "x" + std::to_string(c.rows) + ".txt",
                          contents);
  // Whatever the size, the run's question and its answer are on the terminal.
  EXPECT_NE(contents.find("User Request"), std::string::npos);
}

std::vector<ScreenCase> screen_cases() {
  std::vector<ScreenCase> cases;
  for (const char* run : {"plain_answer", "thinking", "parallel_tools", "nested_delegation", "failed_tool", "step_limit"})
    for (const auto& [cols, rows] : {std::pair{80, 24}, std::pair{120, 40}}) cases.push_back({run, cols, rows});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Runs, LiveRunScreens, ::testing::ValuesIn(screen_cases()), [](const auto& param_info) {
  return param_info.param.run + "_" + std::to_string(param_info.param.cols) + "x" + std::to_string(param_info.param.rows);
});

struct OutputCase {
  std::string run;
  bool verbose;  // the final-result panel; else the static summary
  console::ColorSystem colors;
};

class RunCompletionOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(RunCompletionOutput, MatchesItsGolden) {
  const OutputCase& c = GetParam();
  zid_test::ScopedTimeZone tz("UTC");
  ScriptedClock clock;
  const auto console = console::Console::capture(80, c.colors);
  {
    // The static summary is what a renderer without a live region leaves.
    RichStreamRenderer renderer({.console = console, .cfg = RendererConfig{.live = c.verbose}, .verbose = c.verbose});
    play(renderer, load_run(c.run), clock);
  }
  const std::string name = std::string(c.verbose ? "final_output" : "summary") + "_" + c.run + "_80_" +
                           (c.colors == console::ColorSystem::none ? "plain" : "truecolor") + ".txt";
  zid_test::expect_golden("rendering/live/" + name, same_spinner_frames(console->captured()));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunCompletionOutput,
    ::testing::Values(OutputCase{"plain_answer", true, console::ColorSystem::none},
                      OutputCase{"plain_answer", true, console::ColorSystem::truecolor},
                      OutputCase{"nested_delegation", false, console::ColorSystem::none},
                      OutputCase{"nested_delegation", false, console::ColorSystem::truecolor},
                      OutputCase{"parallel_tools", false, console::ColorSystem::none},
                      OutputCase{"failed_tool", false, console::ColorSystem::truecolor}),
    [](const auto& param_info) {
      return std::string(param_info.param.verbose ? "final_output_" : "summary_") + param_info.param.run + "_" +
             (param_info.param.colors == console::ColorSystem::none ? "plain" : "truecolor");
    });

// A long run: a root agent, `tools` tool calls (start and finish each, with
// server times), a line of answer text after every tenth call, the final
// answer.
std::vector<Json> long_run(int tools) {
  std::vector<Json> events;
  const auto step = [](const std::string& id, const std::string& status, double time, Json tool_info) {
    return Json{{"task_id", "task-1"},
                {"context_id", "ctx-1"},
                {"metadata",
                 {{"kind", "agent_step"}, {"step_id", id}, {"agent_name", "crawler"}, {"status", status},
                  {"time", time}, {"tool_info", std::move(tool_info)}}}};
  };
  events.push_back(Json{{"kind", "status"}, {"status", "streaming_started"}});
  events.push_back(step("root", "running", 0.0, {{"name", "crawler"}}));
  for (int i = 1; i <= tools; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "fetch_%04d", i);
    const std::string id = "call-" + std::to_string(i);
    events.push_back(step(id, "running", i * 0.01, {{"id", id}, {"name", name}, {"args", {{"page", i}}}}));
    events.push_back(
        step(id, "finished", i * 0.01 + 0.005, {{"id", id}, {"name", name}, {"status", "finished"}, {"output", "ok"}}));
    if (i % 10 == 0) events.push_back(Json{{"kind", "content"}, {"content", "page " + std::to_string(i) + " read\n"}});
  }
  events.push_back(step("root", "finished", tools * 0.01 + 0.1, {{"name", "crawler"}}));
  events.push_back(Json{{"content", "All pages read."}, {"metadata", {{"kind", "final_response"}, {"time", tools * 0.01 + 0.2}}}});
  return events;
}

TEST(LiveRendererOnAPseudoTerminal, ALongRunAtFullSpeedLosesNoEventAndEndsRight) {
  constexpr int kTools = 1500;
  zid_test::PseudoTerminal pty(40, 120);
  ASSERT_TRUE(pty.ok());
  auto io = std::make_shared<console::IOStreams>(pty.in(), pty.out(), pty.out());
  io->set_terminal(console::Stream::out, true);
  io->set_terminal_width(120);
  io->set_terminal_height(40);
  io->set_color_system(console::ColorSystem::truecolor);
  const auto console = std::make_shared<console::Console>(console::ConsoleOptions{.io = io});

  // The terminal's reader keeps up with the program, as a real one does.
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) pty.pump();
  });

  const std::vector<Json> events = long_run(kTools);
  std::string expected_text;
  RunStats stats;
  {
    RichStreamRenderer renderer({.console = console});
    renderer.on_start(Json{{"agent_name", "crawler"}, {"run_id", "run-long"}, {"input_message", "Crawl everything"}});
    for (const Json& ev : events) {
      renderer.on_event(ev);
      if (ev.value("kind", "") == "content") expected_text += ev["content"].get<std::string>();
    }
    stats.stop();
    renderer.on_complete(stats);

    EXPECT_EQ(renderer.state().events.size(), events.size());
    EXPECT_EQ(renderer.get_transcript_events().size(), events.size());
    EXPECT_EQ(renderer.state().buffer.render(), expected_text + "All pages read.");
    std::size_t finished_tools = 0;
    for (const auto& [id, step] : renderer.steps().by_id()) finished_tools += step->kind == "tool" && step->status == "finished";
    EXPECT_EQ(finished_tools, static_cast<std::size_t>(kTools));
  }
  ASSERT_TRUE(pty.wait_for_output("All pages read."));
  done = true;
  reader.join();

  zid_test::VirtualScreen screen(40, 120);
  screen.feed(pty.output());
  const std::string contents = screen.contents();
  // Every call's row was drawn in the final frame, which stays behind in full.
  for (int i = 1; i <= kTools; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "Fetch %04d", i);
    ASSERT_NE(contents.find(title), std::string::npos) << title;
  }
  // The screen ends with the final answer below the steps.
  std::string visible;
  for (int row = 0; row < screen.rows(); ++row) visible += screen.row_text(row) + "\n";
  EXPECT_NE(visible.find("Final Result"), std::string::npos) << visible;
  EXPECT_NE(visible.find("All pages read."), std::string::npos) << visible;
  EXPECT_NE(visible.find("Fetch " + std::to_string(kTools)), std::string::npos) << visible;
}

TEST(LiveRendererOnAPseudoTerminal, SwitchingViewsWhileALongRunStreamsLosesNothing) {
  // As Ctrl+T pressed again and again during a run: the key thread switches
  // between the summary and the raw transcript while the events pour in.
  constexpr int kTools = 400;
  zid_test::PseudoTerminal pty(40, 120);
  ASSERT_TRUE(pty.ok());
  auto io = std::make_shared<console::IOStreams>(pty.in(), pty.out(), pty.out());
  io->set_terminal(console::Stream::out, true);
  io->set_terminal_width(120);
  io->set_terminal_height(40);
  const auto console = std::make_shared<console::Console>(console::ConsoleOptions{.io = io});
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) pty.pump();
  });

  const std::vector<Json> events = long_run(kTools);
  std::atomic<int> switches{0};
  {
    RichStreamRenderer renderer({.console = console});
    renderer.on_start(Json{{"agent_name", "crawler"}, {"input_message", "Crawl everything"}});
    std::atomic<bool> streaming{true};
    std::thread keys([&] {
      while (streaming) {
        renderer.toggle_transcript_mode();
        ++switches;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    // Events come back to back here; a third and two thirds of the way in,
    // the stream waits until the key has switched the view twice more, so
    // that the switches fall inside the stream.
    const auto await_switches = [&](int count) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (switches < count && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (i == events.size() / 3) await_switches(2);
      if (i == 2 * events.size() / 3) await_switches(4);
      renderer.on_event(events[i]);
    }
    streaming = false;
    keys.join();
    if (renderer.transcript_mode_enabled()) renderer.toggle_transcript_mode();
    RunStats stats;
    stats.stop();
    renderer.on_complete(stats);
    EXPECT_EQ(renderer.state().events.size(), events.size());
    EXPECT_EQ(renderer.state().final_text, "All pages read.");
    std::size_t finished_tools = 0;
    for (const auto& [id, step] : renderer.steps().by_id()) finished_tools += step->kind == "tool" && step->status == "finished";
    EXPECT_EQ(finished_tools, static_cast<std::size_t>(kTools));
  }
  EXPECT_GE(switches, 4);
  ASSERT_TRUE(pty.wait_for_output("All pages read."));
  done = true;
  reader.join();
  zid_test::VirtualScreen screen(40, 120);
  screen.feed(pty.output());
  std::string visible;
  for (int row = 0; row < screen.rows(); ++row) visible += screen.row_text(row) + "\n";
  EXPECT_NE(visible.find("Final Result"), std::string::npos) << visible;
  EXPECT_NE(visible.find("All pages read."), std::string::npos) << visible;
}

}  // namespace
}  // namespace rovid_uve

namespace rovid_uve {
namespace {

TEST(LiveRendererThreads, AKeySwitchIsNotStarvedByEventsBackToBack) {
  // Events handed in back to back, with no gap between one and the next:
  // a view switch asked for from another thread still gets in between two
  // events, again and again, long before the stream ends.
  constexpr int kSwitches = 6;
  const auto console = console::Console::capture(100);
  const std::vector<Json> events = long_run(4000);
  RichStreamRenderer renderer({.console = console});
  renderer.on_start(Json{{"agent_name", "crawler"}, {"input_message", "Crawl everything"}});
  std::atomic<int> switches{0};
  std::atomic<bool> streaming{true};
  std::atomic<std::size_t> fed{0};
  std::thread keys([&] {
    while (fed < 200 && streaming) std::this_thread::yield();  // the stream is under way
    while (switches < kSwitches && streaming) {
      renderer.toggle_transcript_mode();
      ++switches;
    }
  });
  while (switches < kSwitches && fed + 1 < events.size()) renderer.on_event(events[fed++]);
  streaming = false;
  keys.join();
  EXPECT_EQ(switches, kSwitches) << "after " << fed.load() << " events";
}

}  // namespace
}  // namespace rovid_uve
