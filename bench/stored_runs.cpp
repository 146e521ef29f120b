// Views of stored runs: token usage found in a long event stream, debug
// panels drawn per event, the export text of a run, and a captured run
// replayed into the summary view.
#include <benchmark/benchmark.h>

#include "console/console.hpp"
#include "rovid_uve/utils/export.hpp"
#include "rovid_uve/utils/rendering/renderer/debug.hpp"
#include "rovid_uve/utils/rendering/run_usage.hpp"
#include "rovid_uve/utils/rendering/state.hpp"
#include "rovid_uve/utils/rendering/viewer/presenter.hpp"

namespace {

using base::Json;

Json event(int i) {
  return Json{{"event_type", "agent_step"},
              {"content", "chunk " + std::to_string(i)},
              {"metadata",
               {{"kind", "agent_step"},
                {"step_id", "s" + std::to_string(i)},
                {"time", i * 0.01},
                {"tool_info", {{"id", "c" + std::to_string(i)}, {"name", "lookup"}, {"args", {{"n", i}}}}}}},
              {"received_at", "2024-05-01T12:00:00Z"}};
}

Json run_payload(int events, bool usage_at_end) {
  Json output = Json::array();
  for (int i = 0; i < events; ++i) output.push_back(event(i));
  if (usage_at_end) output.back()["metadata"]["total_usage"] = Json{{"input_tokens", 10}, {"total_tokens", 10}};
  return Json{{"output", std::move(output)}};
}

void UsageNearTheEnd(benchmark::State& state) {
  const Json run = run_payload(static_cast<int>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(rovid_uve::format_total_usage_rows(run));
}
BENCHMARK(UsageNearTheEnd)->Arg(100'000);

void UsageNowhere(benchmark::State& state) {
  const Json run = run_payload(static_cast<int>(state.range(0)), false);
  for (auto _ : state) benchmark::DoNotOptimize(rovid_uve::format_model_usage_sections(run));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(UsageNowhere)->Arg(100'000);

void DebugPanels(benchmark::State& state) {
  std::vector<Json> events;
  for (int i = 0; i < 100; ++i) events.push_back(event(i));
  auto console = console::Console::capture(80);
  for (auto _ : state) {
    rovid_uve::render_debug_event_stream(events, *console, [](const Json& e) {
      return rovid_uve::coerce_received_at(e["received_at"]);
    });
    console->clear_captured();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(DebugPanels);

void ExportText(benchmark::State& state) {
  std::vector<Json> events;
  for (int i = 0; i < 10'000; ++i) events.push_back(event(i));
  const Json meta = {{"type", "meta"}};
  for (auto _ : state) benchmark::DoNotOptimize(rovid_uve::export_detail::build_jsonl_text(meta, events));
  state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(ExportText);

void ViewerReplay(benchmark::State& state) {
  rovid_uve::ViewerContext ctx;
  for (int i = 0; i < 1000; ++i) ctx.events.push_back(event(i));
  ctx.final_output = "done";
  for (auto _ : state) {
    benchmark::DoNotOptimize(rovid_uve::prepare_viewer_snapshot(ctx, std::nullopt, rovid_uve::DEFAULT_TRANSCRIPT_THEME));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(ViewerReplay);

}  // namespace
