// The asynchronous stream loop of a local run: 10,000 decoded run events
// (tokens, steps and a final answer) pulled on the loop's worker thread and
// routed into a default renderer printing on a capture console, and into a
// renderer that only counts, which shows the loop's own cost. Reports
// events per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/logging.hpp"
#include "console/console.hpp"
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"
#include "rovid_uve/utils/rendering/renderer/factory.hpp"

namespace {

using base::Json;

constexpr int kEvents = 10000;

std::vector<Json> local_run() {
  std::vector<Json> events;
  for (int i = 0; i < kEvents - 1; ++i) {
    if (i % 50 == 0) {
      events.push_back(Json{{"content", "Step " + std::to_string(i)},
                            {"metadata", {{"kind", "agent_step"}, {"status", "running"}, {"step_id", "s" + std::to_string(i)}}}});
    } else {
      events.push_back(Json{{"content", "word" + std::to_string(i) + " "}, {"metadata", {{"kind", "token"}}}});
    }
  }
  events.push_back(Json{{"event_type", "final_response"}, {"content", "Done."}});
  return events;
}

struct ListSource : rovid_uve::RunEventSource {
  explicit ListSource(const std::vector<Json>& list) : items(list) {}
  std::optional<Json> next(std::stop_token) override {
    if (index < items.size()) return items[index++];
    return std::nullopt;
  }
  const std::vector<Json>& items;
  std::size_t index = 0;
};

struct CountingRenderer : rovid_uve::RunRenderer {
  void on_start(const Json&) override {}
  void on_event(const Json&) override { ++shown; }
  void on_complete(const rovid_uve::RunStats&) override {}
  std::size_t shown = 0;
};

void BM_AsyncLoopToDefaultRenderer(benchmark::State& state) {
  base::logging::get_logger("rovid_uve").set_disabled(true);
  const std::vector<Json> events = local_run();
  const rovid_uve::AgentRunRenderingManager manager;
  for (auto _ : state) {
    auto console = console::Console::capture(120);
    auto renderer = rovid_uve::rich_run_renderer(
        std::shared_ptr<rovid_uve::RichStreamRenderer>(rovid_uve::make_default_renderer({.console = console})));
    Json meta = manager.build_initial_metadata("a1", "Write a long answer.", Json::object());
    ListSource source(events);
    const auto result = manager.async_process_stream_events(source, *renderer, meta).get();
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_AsyncLoopToDefaultRenderer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AsyncLoopOnly(benchmark::State& state) {
  const std::vector<Json> events = local_run();
  const rovid_uve::AgentRunRenderingManager manager;
  for (auto _ : state) {
    CountingRenderer renderer;
    Json meta = Json::object();
    ListSource source(events);
    const auto result = manager.async_process_stream_events(source, renderer, meta).get();
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_AsyncLoopOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
