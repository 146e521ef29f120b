// Rendering a 10,000-row, 5-column table to a capture console, plain and
// with truecolor escape codes.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.hpp"
#include "console/table.hpp"

namespace {

console::Table make_table(int rows) {
  console::TableOptions options;
  options.row_styles = std::vector<console::Style>{console::Style::parse("dim"), console::Style()};
  console::Table table(options);
  table.add_column("ID", {.style = console::Style::parse("cyan"), .no_wrap = true});
  table.add_column("Name", {.style = console::Style::parse("bold")});
  table.add_column("Status", {.style = console::Style::parse("magenta")});
  table.add_column("Started", {.style = console::Style::parse("dim")});
  table.add_column("Preview", {.overflow = console::Overflow::ellipsis});
  for (int i = 0; i < rows; ++i) {
    std::string n = std::to_string(i);
    table.add_row({"run-" + n, "[bold]agent[/] number " + n, i % 3 ? "completed" : "failed",
                   "2026-01-02 10:00:00",
                   "Summarise the quarterly report and list the biggest risks " + n});
  }
  return table;
}

void render_table(benchmark::State& state, console::ColorSystem colors) {
  console::Table table = make_table(static_cast<int>(state.range(0)));
  auto console = console::Console::capture(120, colors);
  std::size_t bytes = 0;
  for (auto _ : state) {
    console->print(table);
    bytes = console->captured().size();
    console->clear_captured();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TablePlain(benchmark::State& state) { render_table(state, console::ColorSystem::none); }
void BM_TableTruecolor(benchmark::State& state) {
  render_table(state, console::ColorSystem::truecolor);
}

}  // namespace

BENCHMARK(BM_TablePlain)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableTruecolor)->Arg(10000)->Unit(benchmark::kMillisecond);
