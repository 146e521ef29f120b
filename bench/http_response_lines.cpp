// Line iteration over a response body held in memory (the form a whole
// error body or a fully read answer takes), by body size. The time per
// line should stay flat as the body grows.
#include <string>

#include <benchmark/benchmark.h>

#include "http/response.hpp"

namespace {

void BM_ResponseLines(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  std::string body;
  for (std::size_t i = 0; i < lines; ++i) body += "data: {\"step\": " + std::to_string(i) + "}\n";
  for (auto _ : state) {
    http::Response response(200, {}, body);
    std::size_t seen = 0;
    while (response.next_line()) ++seen;
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ResponseLines)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);

}  // namespace
