// Building and drawing the transcript of a run: the snapshot and view of a
// step tree of growing size (a root with tool calls that have arguments),
// with and without a summary window, drawn at 100 columns.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "console/console.hpp"
#include "rovid_uve/utils/rendering/layout.hpp"

namespace {

void fill(rovid_uve::StepManager& steps, std::int64_t count) {
  auto root = std::make_shared<rovid_uve::Step>(rovid_uve::Step{.step_id = "root", .kind = "agent", .name = "lead"});
  steps.state().step_index["root"] = root;
  steps.state().link_root("root");
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string id = "s" + std::to_string(i);
    auto step = std::make_shared<rovid_uve::Step>(rovid_uve::Step{
        .step_id = id, .kind = "tool", .name = "web_search", .status = "finished",
        .args = {{"query", "topic " + std::to_string(i)}, {"api_key", "secret"}}, .parent_id = "root"});
    step->duration_ms = 100 + i;
    steps.state().step_index[id] = step;
    steps.state().link_child("root", id);
  }
}

void draw_transcript(benchmark::State& state, std::optional<long long> window) {
  rovid_uve::StepManager steps(0);
  fill(steps, state.range(0));
  rovid_uve::RendererState run;
  run.meta = {{"agent_name", "lead"}, {"input_message", "find things"}};
  run.set_final_output("Done.");
  auto console = console::Console::capture(100);
  for (auto _ : state) {
    const auto snapshot = rovid_uve::build_transcript_snapshot(run, steps, {.summary_window = window});
    for (const auto& renderable : rovid_uve::build_transcript_view(snapshot).body) console->print(*renderable);
    console->clear_captured();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WholeTranscript(benchmark::State& state) { draw_transcript(state, std::nullopt); }
void BM_WindowOf20(benchmark::State& state) { draw_transcript(state, 20); }

}  // namespace

BENCHMARK(BM_WholeTranscript)->RangeMultiplier(4)->Range(16, 1024);
BENCHMARK(BM_WindowOf20)->RangeMultiplier(4)->Range(16, 1024);
