// Printing markup with many spans to a capture console: unclosed tags that
// nest ever deeper ("[b]x" repeated), closed tags side by side, closed
// tags spread over many short lines, and tags closed by name below a
// growing pile of open ones.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.hpp"

namespace {

std::string repeat(std::string_view unit, std::int64_t count) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) out += unit;
  return out;
}

void print_markup(benchmark::State& state, std::string_view unit) {
  const std::string markup = repeat(unit, state.range(0));
  auto console = console::Console::capture(80, console::ColorSystem::truecolor);
  std::size_t bytes = 0;
  for (auto _ : state) {
    console->print(markup);
    bytes = console->captured().size();
    console->clear_captured();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_NestedOpenTags(benchmark::State& state) { print_markup(state, "[b]x"); }
void BM_ClosedTags(benchmark::State& state) { print_markup(state, "[b]x[/b] [red]y[/] "); }
void BM_ClosedTagsOnLines(benchmark::State& state) { print_markup(state, "[b]x[/b] [i]y[/i]\n"); }
// Each "[/b]" closes a tag below ever more open "[i]" tags.
void BM_ClosedByNameBelowOpenTags(benchmark::State& state) { print_markup(state, "[b]x[i]y[/b]"); }

}  // namespace

BENCHMARK(BM_NestedOpenTags)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosedTags)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosedTagsOnLines)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosedByNameBelowOpenTags)->Arg(50000)->Unit(benchmark::kMillisecond);
