// Live regions on a virtual terminal screen: frames drawn in place, output
// printed above, cropping to the terminal height, redrawing only changed
// lines, the refresh thread, and spinners rendered at given times.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "console/all.hpp"
#include "console/golden_widths.hpp"
#include "support/virtual_screen.hpp"

namespace console {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A console writing to string buffers that claim to be a terminal of the
// given size, and a virtual screen of that size fed with what it wrote.
struct Terminal {
  Terminal(int rows, int cols, ColorSystem colors = ColorSystem::none, bool terminal = true)
      : io(std::make_shared<StringIO>()), screen(rows, cols) {
    io->set_terminal(Stream::out, terminal);
    io->set_terminal_width(cols);
    io->set_terminal_height(rows);
    console = std::make_unique<Console>(
        ConsoleOptions{.force_terminal = terminal, .color_system = colors, .no_color = false, .io = io});
  }
  // Feeds the screen what was written since the last call; returns it.
  std::string sync() {
    std::string all = io->out_text();
    std::string fresh = all.substr(fed);
    fed = all.size();
    screen.feed(fresh);
    return fresh;
  }
  std::shared_ptr<StringIO> io;
  std::unique_ptr<Console> console;
  zid_test::VirtualScreen screen;
  std::size_t fed = 0;
};

Text lines_of(int count, const std::string& prefix = "line ") {
  std::string s;
  for (int i = 1; i <= count; ++i) s += (i > 1 ? "\n" : "") + prefix + std::to_string(i);
  return Text(s);
}

// A steps view: a panel holding one row per step, the running one with a
// spinner, as a run's live view shows it.
Panel steps_view(int steps, int running) {
  Table t(TableOptions{.box = nullptr, .pad_edge = false, .show_header = false});
  t.add_column(Column{.width = 1});
  t.add_column(Column{});
  t.add_column(Column{.justify = Justify::right, .no_wrap = true});
  for (int i = 1; i <= steps; ++i) {
    Content mark = i == running ? Content(Spinner("dots", {.style = Style::parse("#9CA3AF")}))
                                : Content(Text("✓", Style::parse("green")));
    t.add_row({mark, "[bold]Step " + std::to_string(i) + "[/bold] reads the weather for city " +
                         std::to_string(i),
               std::to_string(i * 120) + "ms"});
  }
  return Panel(t, PanelOptions{.title = title_markup("[bold #7FA089]Steps[/]"),
                               .border_style = Style::parse("#7FA089")});
}

class LiveGolden : public testing::TestWithParam<zid_test::GoldenWidth> {};

TEST_P(LiveGolden, FramesAndOutputAboveOnTheScreen) {
  const auto g = GetParam();
  Terminal term(12, g.width, g.colors);
  const bool styled = g.colors != ColorSystem::none;
  auto t0 = Clock::now();
  std::string frames;
  auto snapshot = [&](const std::string& label) {
    term.sync();
    frames += "--- " + label + " ---\n" + term.screen.contents(styled);
  };
  Live live(*term.console, steps_view(1, 1), {.auto_refresh = false});
  live.start();
  live.refresh_at(t0);
  snapshot("one step running");
  live.update(steps_view(2, 2));
  live.refresh_at(t0 + 100ms);
  snapshot("two steps");
  term.console->print("[bold]Tool output:[/bold] 42 rows fetched");
  snapshot("output printed above");
  live.update(steps_view(3, 3));
  live.refresh_at(t0 + 250ms);
  term.console->print(Rule(std::string_view("result")));
  snapshot("three steps and a rule above");
  live.update(steps_view(3, 0));
  live.stop();
  snapshot("stopped");
  zid_test::expect_console_golden("live_region" + g.suffix(), frames);
}

INSTANTIATE_TEST_SUITE_P(Widths, LiveGolden, zid_test::golden_widths(), zid_test::golden_test_name);

TEST(Live, PrintedTextGoesAboveTheRegion) {
  Terminal term(10, 20);
  Live live(*term.console, lines_of(2, "live "), {.auto_refresh = false});
  live.start(true);
  term.console->print("first");
  term.console->print("second");
  term.sync();
  EXPECT_EQ(term.screen.contents(), "first\nsecond\nlive 1\nlive 2\n");
  EXPECT_EQ(term.screen.cursor().row, 3);  // on the region's last line
  EXPECT_FALSE(term.screen.cursor().visible);
  live.stop();
  term.sync();
  EXPECT_EQ(term.screen.contents(), "first\nsecond\nlive 1\nlive 2\n");
  EXPECT_EQ(term.screen.cursor().row, 4);  // below the kept region
  EXPECT_EQ(term.screen.cursor().col, 0);
  EXPECT_TRUE(term.screen.cursor().visible);
  // Printing after the stop goes below it.
  term.console->print("after");
  term.sync();
  EXPECT_EQ(term.screen.contents(), "first\nsecond\nlive 1\nlive 2\nafter\n");
}

TEST(Live, RedrawsOnlyTheLinesThatChanged) {
  Terminal term(10, 20);
  term.console->print("above");
  Live live(*term.console, lines_of(5), {.auto_refresh = false});
  live.start(true);
  term.sync();
  term.screen.take_damaged_rows();

  // The same frame again writes nothing at all.
  live.refresh();
  EXPECT_EQ(term.sync(), "");

  // One changed line: only its row is touched.
  live.update(Text("line 1\nline 2\nline three\nline 4\nline 5"), true);
  term.sync();
  EXPECT_EQ(term.screen.take_damaged_rows(), std::set<int>{3});
  EXPECT_EQ(term.screen.contents(), "above\nline 1\nline 2\nline three\nline 4\nline 5\n");

  // Two lines apart: the rows between are stepped over.
  live.update(Text("line 1\nLINE 2\nline three\nline 4\nLINE 5"), true);
  term.sync();
  EXPECT_EQ(term.screen.take_damaged_rows(), (std::set<int>{2, 5}));

  // Growing writes the new lines; shrinking erases what is left below.
  live.update(lines_of(7), true);
  term.sync();
  EXPECT_EQ(term.screen.contents(), "above\nline 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\n");
  EXPECT_EQ(term.screen.take_damaged_rows(), (std::set<int>{2, 3, 5, 6, 7}));
  live.update(lines_of(2), true);
  term.sync();
  EXPECT_EQ(term.screen.contents(), "above\nline 1\nline 2\n");
  EXPECT_EQ(term.screen.cursor().row, 2);
  live.update(Text("x"), true);
  term.sync();
  EXPECT_EQ(term.screen.contents(), "above\nx\n");
  live.stop();
}

TEST(Live, CroppedToTheTerminalHeightWithAnEllipsisLine) {
  Terminal term(6, 12, ColorSystem::truecolor);
  Live live(*term.console, lines_of(10), {.auto_refresh = false});
  live.start(true);
  term.sync();
  EXPECT_EQ(term.screen.contents(), "line 1\nline 2\nline 3\nline 4\nline 5\n    ...\n");
  auto marker = term.screen.cell(5, 4);
  EXPECT_EQ(marker.text, ".");
  EXPECT_TRUE(marker.bold);
  ASSERT_TRUE(marker.fg.has_value());
  EXPECT_EQ(marker.fg->index, 1);  // red
  ASSERT_EQ(live.frame().size(), 6u);

  // Cropped without a marker when asked.
  Terminal crop(4, 12);
  Live cropped(*crop.console, lines_of(10), {.auto_refresh = false, .vertical_overflow = VerticalOverflow::crop});
  cropped.start(true);
  crop.sync();
  EXPECT_EQ(crop.screen.contents(), "line 1\nline 2\nline 3\nline 4\n");
  cropped.stop();

  // What stays after the stop is the whole region: nothing is hidden.
  live.stop();
  term.sync();
  std::string all;
  for (int i = 1; i <= 10; ++i) all += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(term.screen.contents(), all);
}

TEST(Live, TransientRegionIsErasedWhenItStops) {
  Terminal term(8, 20);
  term.console->print("kept");
  Live live(*term.console, lines_of(3), {.auto_refresh = false, .transient = true});
  live.start(true);
  term.console->print("printed");
  live.stop();
  term.sync();
  EXPECT_EQ(term.screen.contents(), "kept\nprinted\n");
  EXPECT_EQ(term.screen.cursor().row, 2);
  EXPECT_EQ(term.screen.cursor().col, 0);
  EXPECT_TRUE(term.screen.cursor().visible);
}

TEST(Live, OneRegionPerConsole) {
  Terminal term(8, 20);
  Live first(*term.console, Text("a"), {.auto_refresh = false});
  Live second(*term.console, Text("b"), {.auto_refresh = false});
  first.start();
  EXPECT_THROW(second.start(), LiveError);
  first.start();  // again: nothing happens
  first.stop();
  EXPECT_NO_THROW(second.start());
  second.stop();
  second.stop();
}

TEST(Live, NoTerminalGetsOutputAndTheLastFrameOnly) {
  Terminal term(8, 20, ColorSystem::none, /*terminal=*/false);
  Live live(*term.console, Text("frame 1"), {.auto_refresh = false});
  live.start(true);
  term.console->print("printed");
  live.update(Text("frame 2"), true);
  live.stop();
  EXPECT_EQ(term.io->out_text(), "printed\nframe 2\n");

  Terminal quiet(8, 20, ColorSystem::none, false);
  Live transient(*quiet.console, Text("gone"), {.auto_refresh = false, .transient = true});
  transient.start(true);
  transient.stop();
  EXPECT_EQ(quiet.io->out_text(), "");
}

TEST(Live, RefreshThreadAndWritersShareOneLock) {
  Terminal term(40, 30);
  // A spinner changes on every refresh; the thread redraws it.
  Live live(*term.console, Spinner("dots", {.text = Text("working")}),
            {.refresh_per_second = 200});
  live.start();
  auto deadline = Clock::now() + 10s;
  while (live.frame().empty() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(live.frame().empty()) << "the refresh thread drew nothing";
  // Writers on several threads while the thread redraws: every printed
  // line arrives whole, above the region.
  std::vector<std::thread> writers;
  for (int w = 0; w < 3; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 10; ++i) term.console->print("writer " + std::to_string(w) + " line " + std::to_string(i));
    });
  for (auto& t : writers) t.join();
  live.update(Text("done"));
  live.stop();
  term.sync();
  std::string shown = term.screen.contents();
  for (int w = 0; w < 3; ++w)
    for (int i = 0; i < 10; ++i)
      EXPECT_NE(shown.find("writer " + std::to_string(w) + " line " + std::to_string(i) + "\n"), std::string::npos);
  EXPECT_TRUE(shown.ends_with("\ndone\n")) << shown;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 31);
}

TEST(Spinner, FrameFollowsTheTimeGiven) {
  auto t0 = Clock::now();
  Spinner dots;
  dots.set_start(t0);
  struct Case {
    Clock::duration at;
    const char* frame;
  } cases[] = {{0ms, "⠋"}, {79ms, "⠋"}, {80ms, "⠙"}, {160ms, "⠹"}, {720ms, "⠏"}, {800ms, "⠋"}, {1000ms, "⠹"}};
  for (const auto& c : cases) {
    RenderOptions o;
    o.now = t0 + c.at;
    EXPECT_EQ(line_text(dots.render(o).front()), c.frame) << std::chrono::duration_cast<std::chrono::milliseconds>(c.at).count();
  }
  // Without a start, the first render starts the count.
  Spinner line("line", {.text = Text("Loading"), .speed = 2.0});
  EXPECT_EQ(line.frame_text(t0).plain(), "- Loading");
  EXPECT_EQ(line.frame_text(t0 + 65ms).plain(), "\\ Loading");
  EXPECT_EQ(line.frame_text(t0 + 130ms).plain(), "| Loading");
  EXPECT_EQ(line.measure(RenderOptions{}).maximum, 9);
  EXPECT_THROW(Spinner("no-such-spinner"), base::KeyError);
}

TEST(Spinner, FrameStyleAndLabel) {
  auto t0 = Clock::now();
  Spinner s("dots", {.text = Text::from_markup("[dim]Processing...[/dim]"), .style = Style::parse("#9CA3AF")});
  s.set_start(t0);
  auto c = Console::capture(40, ColorSystem::truecolor);
  RenderOptions o = c->render_options();
  o.now = t0 + 240ms;
  EXPECT_EQ(c->encode(s.render(o)),
            "\x1b[38;2;156;163;175m⠸\x1b[0m \x1b[2mProcessing...\x1b[0m\n");
}

}  // namespace
}  // namespace console

namespace console {
namespace {

TEST(RenderOptions, LineBudgetGivesTheStartOfTheFullRendering) {
  Table table;
  table.add_column("n");
  table.add_column("text");
  for (int i = 0; i < 30; ++i) table.add_row({std::to_string(i), "words that wrap at a narrow width " + std::to_string(i)});
  Group group{Text("head"), Panel(lines_of(20)), table, Rule()};
  const Renderable* cases[] = {&table, &group};
  for (const Renderable* r : cases) {
    RenderOptions full;
    full.max_width = 24;
    Lines all = r->render(full);
    for (int budget : {0, 1, 3, 7, 20, 41}) {
      RenderOptions o = full;
      o.max_lines = budget;
      Lines some = r->render(o);
      ASSERT_GE(some.size(), std::min<std::size_t>(budget, all.size())) << budget;
      for (int i = 0; i < budget && i < static_cast<int>(all.size()); ++i)
        EXPECT_EQ(line_text(some[i]), line_text(all[i])) << "budget " << budget << " line " << i;
      EXPECT_LT(some.size(), all.size() / 2 + budget + 3) << "budget " << budget;
    }
  }
}

}  // namespace
}  // namespace console

namespace console {
namespace {

TEST(Status, SpinnerAndMessageWhileWorkRunsThenGone) {
  Terminal term(6, 30, ColorSystem::truecolor);
  term.console->print("before");
  {
    Status status(*term.console, Text("Fetching agents..."), {.refresh_per_second = 1000});
    status.start();
    status.update();  // drawn at once
    status.update(Text("Writing files..."));
    term.console->print("progress line");
    status.stop();
    term.sync();
    EXPECT_EQ(term.screen.contents(), "before\nprogress line\n");
    // While it ran, the spinner (in green) and the message were shown.
    std::string all = term.io->out_text();
    EXPECT_NE(all.find("Fetching agents..."), std::string::npos);
    EXPECT_NE(all.find(" Writing files..."), std::string::npos);
    EXPECT_NE(all.find("\x1b[32m⠋"), std::string::npos);
  }
  EXPECT_THROW(Status(*term.console, Text("x"), {.spinner = "nope"}), base::KeyError);
}

}  // namespace
}  // namespace console

namespace console {
namespace {

TEST(VirtualScreen, WideCharactersTakeTwoCells) {
  zid_test::VirtualScreen screen(3, 10);
  screen.feed("中文x\n\x1b[1;31mab\x1b[0m");
  EXPECT_EQ(screen.row_text(0), "中文x");
  EXPECT_EQ(screen.cell(0, 0).width, 2);
  EXPECT_EQ(screen.cell(0, 4).text, "x");
  EXPECT_EQ(screen.contents(true), "中文x\n\x1b[1;38;5;1mab\x1b[0m\n");
  EXPECT_EQ(screen.cursor().row, 1);
  EXPECT_EQ(screen.cursor().col, 2);
}

}  // namespace
}  // namespace console

namespace console {
namespace {

TEST(Live, FrameSourceRunsOnTheRefreshThreadOutsideTheLock) {
  Terminal term(10, 30);
  std::atomic<int> calls = 0;
  Live* region = nullptr;
  Live live(*term.console, Text("first"),
            {.refresh_per_second = 200, .frame_source = [&] {
               // The console is free here: printing does not wait for a redraw.
               if (++calls == 3) {
                 term.console->write_control("");
                 region->update(Text("from the source"));
               }
             }});
  region = &live;
  live.start();
  const auto deadline = Clock::now() + 10s;
  auto shows = [&] {
    for (const auto& line : live.frame())
      if (line_text(line).find("from the source") != std::string::npos) return true;
    return false;
  };
  while (!shows() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(shows());
  live.stop();
  const int after_stop = calls;
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(calls, after_stop);  // never called once stopped
  term.sync();
  EXPECT_EQ(term.screen.contents(), "from the source\n");
}

// A stream whose every write fails.
class FailingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(Live, AFailedStopStillReleasesTheConsole) {
  FailingBuffer buffer;
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  Console console(ConsoleOptions{.width = 20, .out = &out});
  Live first(console, Text("frame"), {.auto_refresh = false});
  first.start();
  EXPECT_ANY_THROW(first.stop());
  EXPECT_FALSE(first.is_started());
  Live second(console, Text("again"), {.auto_refresh = false});
  EXPECT_NO_THROW(second.start());
}

}  // namespace
}  // namespace console
