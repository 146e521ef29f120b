// Secret masking over texts of growing size: ordinary prose with a few
// credentials, long runs of web-token starts (the shape a backtracking
// search would scan once per start), many "key: value" mentions, and the
// argument preview of a nested argument object.
#include <benchmark/benchmark.h>

#include <string>

#include "rovid_uve/utils/rendering/formatting.hpp"

namespace {

std::string repeat(std::string_view unit, std::int64_t count) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) out += unit;
  return out;
}

void mask_text(benchmark::State& state, std::string_view unit) {
  const std::string text = repeat(unit, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(rovid_uve::redact_sensitive(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_Prose(benchmark::State& state) {
  mask_text(state, "The call used sk-ABCDEFGHIJKLMNOPQRSTUVWX and returned 42 rows. ");
}
void BM_WebTokenStarts(benchmark::State& state) { mask_text(state, "eyJ"); }
void BM_KeyValueMentions(benchmark::State& state) { mask_text(state, "token: abc, "); }

void BM_ArgumentPreview(benchmark::State& state) {
  base::Json args = base::Json::object();
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    args["field_" + std::to_string(i)] = {{"url", "https://example.org/" + std::to_string(i)},
                                          {"api_key", "k"},
                                          {"note", "password=hunter2"}};
  }
  for (auto _ : state) benchmark::DoNotOptimize(rovid_uve::pretty_args(args, 160));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_Prose)->RangeMultiplier(8)->Range(8, 8 << 12);
BENCHMARK(BM_WebTokenStarts)->RangeMultiplier(8)->Range(64, 64 << 12);
BENCHMARK(BM_KeyValueMentions)->RangeMultiplier(8)->Range(64, 64 << 12);
BENCHMARK(BM_ArgumentPreview)->RangeMultiplier(8)->Range(8, 8 << 9);
