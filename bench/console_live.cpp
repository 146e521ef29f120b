// One refresh of a live region on a 120x40 terminal whose content is a
// steps view of 500 steps (a panel over a table with a spinner on the
// running step): rendering, cropping to the 40 lines shown, finding the
// changed lines and writing them. Each refresh is at a later time, so the
// spinner's frame changes and one line is redrawn.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "console/all.hpp"

namespace {

// Counts what is written and keeps nothing.
class CountingBuffer : public std::streambuf {
 public:
  std::size_t bytes = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<std::size_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    ++bytes;
    return traits_type::not_eof(c);
  }
};

console::Panel steps_view(int steps) {
  using namespace console;
  Table t(TableOptions{.box = nullptr, .pad_edge = false, .show_header = false});
  t.add_column(Column{.width = 1});
  t.add_column(Column{});
  t.add_column(Column{.justify = Justify::right, .no_wrap = true});
  for (int i = 1; i <= steps; ++i) {
    Content mark = i == 1 ? Content(Spinner("dots", {.style = Style::parse("#9CA3AF")}))
                              : Content(Text("✓", Style::parse("green")));
    t.add_row({mark, "[bold]Step " + std::to_string(i) + "[/bold] calls [cyan]search_web[/cyan] for city " +
                         std::to_string(i),
               std::to_string(i * 120) + "ms"});
  }
  return Panel(t, PanelOptions{.title = title_markup("[bold]Steps[/]"), .border_style = Style::parse("#7FA089")});
}

void live_refresh(benchmark::State& state, console::ColorSystem colors) {
  CountingBuffer buffer;
  std::ostream out(&buffer);
  std::istringstream in;
  auto io = std::make_shared<console::IOStreams>(in, out, out);
  io->set_terminal(console::Stream::out, true);
  io->set_terminal_width(120);
  io->set_terminal_height(40);
  console::Console console(console::ConsoleOptions{.color_system = colors, .no_color = false, .io = io});
  console::Live live(console, steps_view(static_cast<int>(state.range(0))), {.auto_refresh = false});
  live.start();
  auto t = std::chrono::steady_clock::now();
  live.refresh_at(t);
  std::size_t before = buffer.bytes;
  for (auto _ : state) {
    t += std::chrono::milliseconds(80);
    live.refresh_at(t);
  }
  state.counters["bytes_per_frame"] =
      static_cast<double>(buffer.bytes - before) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  live.stop();
}

void live_refresh_plain(benchmark::State& state) { live_refresh(state, console::ColorSystem::none); }
void live_refresh_truecolor(benchmark::State& state) { live_refresh(state, console::ColorSystem::truecolor); }

BENCHMARK(live_refresh_plain)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(live_refresh_truecolor)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
