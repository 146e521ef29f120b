// Cost of building a run-time configuration mapping from a JSON object: it
// must stay linear in the number of keys (the object may come from a file).
#include <benchmark/benchmark.h>

#include <string>

#include "rovid_uve/utils/runtime_config.hpp"

namespace {

void BM_RuntimeConfigFromJson(benchmark::State& state) {
  base::Json mapping = base::Json::object();
  for (int i = 0; i < state.range(0); ++i) mapping["key_" + std::to_string(i)] = i;
  for (auto _ : state) benchmark::DoNotOptimize(rovid_uve::RuntimeConfigDict::from_json(mapping));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RuntimeConfigFromJson)->RangeMultiplier(4)->Range(256, 16384)->Complexity();

}  // namespace
