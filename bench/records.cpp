// Cost of reading platform records: ISO timestamps, run pages, transcript
// rendering.
#include <benchmark/benchmark.h>

#include "base/datetime.hpp"
#include "rovid_uve/models/agent_runs.hpp"
#include "rovid_uve/transcript/export.hpp"
#include "rovid_uve/utils/datetime_helpers.hpp"

namespace {

void BM_ParseIso(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(base::DateTime::parse_iso("2024-03-01T09:00:00.123456+02:00"));
  }
}
BENCHMARK(BM_ParseIso);

void BM_CoerceDatetime(benchmark::State& state) {
  const base::Json value = "2024-03-01T09:00:00Z";
  for (auto _ : state) benchmark::DoNotOptimize(rovid_uve::coerce_datetime(value));
}
BENCHMARK(BM_CoerceDatetime);

base::Json run(int i) {
  char id[40];
  std::snprintf(id, sizeof id, "0b5f3c0e-6f1d-4f5e-9d7a-%012d", i);
  return base::Json{{"id", id},
                    {"agent_id", "7d2c7a2e-1c4b-4a1a-9e55-0f3d2b1a9c88"},
                    {"run_type", "manual"},
                    {"status", "success"},
                    {"started_at", "2024-03-01T09:00:00Z"},
                    {"completed_at", "2024-03-01T09:01:05.5Z"},
                    {"input", "Summarise the latest quarterly report for the board"},
                    {"config", {{"model", "openai/gpt-4o-mini"}}},
                    {"created_at", "2024-03-01T09:00:00Z"},
                    {"updated_at", "2024-03-01T09:01:05Z"}};
}

void BM_RunsPage100(benchmark::State& state) {
  base::Json page{{"data", base::Json::array()}, {"total", 1000}, {"page", 1},
                  {"limit", 100}, {"has_next", true}, {"has_prev", false}};
  for (int i = 0; i < 100; ++i) page["data"].push_back(run(i));
  for (auto _ : state) benchmark::DoNotOptimize(rovid_uve::RunsPage::from_json(page));
}
BENCHMARK(BM_RunsPage100);

void BM_RenderTranscript(benchmark::State& state) {
  rovid_uve::TranscriptPayload payload{.created_at = base::DateTime::utc(2025, 1, 2, 3, 4, 5)};
  payload.run_id = "run_abc234";
  for (int i = 0; i < state.range(0); ++i) {
    payload.events.push_back(base::Json{{"event_type", "agent_step"},
                                        {"content", "Step output with caf\u00e9 and \u65e5\u672c"},
                                        {"metadata", {{"kind", "tool_call"}, {"index", i}}}});
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(rovid_uve::transcript_detail::render_transcript(payload));
  }
}
BENCHMARK(BM_RenderTranscript)->Arg(1000);

}  // namespace
