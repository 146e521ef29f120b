// The live renderer's cost per event and per frame. An event that changes
// what the panels show only marks the live frame stale (ensure_live on a
// running region); the region's refresh thread rebuilds the frame from the
// latest state (Steps panel with status texts and footer, main panel) at
// its own rate. Both with a run of `steps` top-level steps (the Steps panel
// keeps its window of 20) and one captured event per step; and the frame
// after many captured token events.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "console/io.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"

namespace {

using namespace rovid_uve;

class BenchRenderer : public RichStreamRenderer {
 public:
  using RichStreamRenderer::RichStreamRenderer;
  using RichStreamRenderer::build_live_frame;
  using RichStreamRenderer::lock_renderer;
};

std::unique_ptr<BenchRenderer> make_run(int steps, double refresh_debounce) {
  auto io = std::make_shared<console::StringIO>();
  io->set_terminal(console::Stream::out, true);
  io->set_terminal_width(120);
  io->set_terminal_height(40);
  auto out = std::make_shared<console::Console>(console::ConsoleOptions{.force_terminal = true, .io = io});
  auto r = std::make_unique<BenchRenderer>(
      RichStreamRendererOptions{.console = out, .cfg = RendererConfig{.refresh_debounce = refresh_debounce}});
  r->on_start(base::Json{{"agent_name", "bench-agent"}, {"input_message", "Compare the weather in many cities"}});
  for (int i = 0; i < steps; ++i) {
    const std::string id = "s" + std::to_string(i);
    auto step = r->steps().start_or_get({.task_id = "t", .context_id = "c", .kind = "tool", .name = "search_" + id});
    if (i + 1 < steps) step->finish(0.12);
    r->state().record_event(base::Json{{"kind", "agent_step"}, {"content", "step " + id}});
  }
  r->state().append_transcript_text("The weather is **mild** in most of the cities asked about.");
  return r;
}

// Per event: the region runs, so ensure_live only marks the frame stale.
void BM_EnsureLivePerEvent(benchmark::State& state) {
  auto r = make_run(static_cast<int>(state.range(0)), 0.25);
  r->ensure_live();
  for (auto _ : state) r->ensure_live();
  r->close();
}
BENCHMARK(BM_EnsureLivePerEvent)->Arg(10)->Arg(200)->Arg(2000);

// Per redraw: the frame the refresh thread builds from the latest state.
void BM_BuildLiveFrame(benchmark::State& state) {
  auto r = make_run(static_cast<int>(state.range(0)), 100);
  for (auto _ : state) {
    const auto lock = r->lock_renderer();
    benchmark::DoNotOptimize(r->build_live_frame());
  }
}
BENCHMARK(BM_BuildLiveFrame)->Arg(10)->Arg(200)->Arg(2000);

// The same frame late in a long answer: 20 steps and `events` captured
// token events. The frame does not grow with the captured events.
void BM_BuildLiveFrameAfterTokens(benchmark::State& state) {
  auto r = make_run(20, 100);
  for (int i = 0; i < state.range(0); ++i)
    r->state().record_event(base::Json{{"kind", "token"}, {"content", "word "}});
  for (auto _ : state) {
    const auto lock = r->lock_renderer();
    benchmark::DoNotOptimize(r->build_live_frame());
  }
}
BENCHMARK(BM_BuildLiveFrameAfterTokens)->Arg(0)->Arg(20000);

}  // namespace
