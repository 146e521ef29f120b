// A hosted run end to end: the loopback platform streams 10,000 run events
// (tokens, steps and a final answer) as fast as it can, and run_agent reads
// them through the rendering manager into a default renderer printing on a
// capture console. Reports events per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/logging.hpp"
#include "console/console.hpp"
#include "rovid_uve/client/agents.hpp"
#include "rovid_uve/utils/rendering/renderer/factory.hpp"
#include "support/loopback_server.hpp"

namespace {

using base::Json;

constexpr int kEvents = 10000;

// The stream as the platform sends it, cut into pieces of 500 events.
std::vector<std::string> run_stream() {
  std::vector<std::string> pieces;
  std::string piece;
  for (int i = 0; i < kEvents - 1; ++i) {
    Json ev;
    if (i % 50 == 0) {
      ev = Json{{"content", "Step " + std::to_string(i)},
                {"metadata", {{"kind", "agent_step"}, {"status", "running"}, {"step_id", "s" + std::to_string(i)}}}};
    } else {
      ev = Json{{"content", "word" + std::to_string(i) + " "}, {"metadata", {{"kind", "token"}}}};
    }
    piece += "data: " + base::dumps(ev) + "\n\n";
    if ((i + 1) % 500 == 0) pieces.push_back(std::move(piece)), piece.clear();
  }
  piece += "data: " + base::dumps(Json{{"event_type", "final_response"}, {"content", "Done."}}) + "\n\n";
  pieces.push_back(std::move(piece));
  return pieces;
}

void BM_RunToCaptureConsole(benchmark::State& state) {
  base::logging::get_logger("rovid_uve").set_disabled(true);
  zid_test::LoopbackServer server;
  server.on("POST", "/agents/a1/run", zid_test::Reply::sse(run_stream()));
  rovid_uve::AgentClient client({.api_url = server.url(), .api_key = "k", .load_env = false});
  std::size_t output = 0;
  for (auto _ : state) {
    auto console = console::Console::capture(120);
    std::shared_ptr<rovid_uve::RichStreamRenderer> renderer = rovid_uve::make_default_renderer({.console = console});
    const auto result = client.run_agent("a1", "Write a long answer.", {.renderer = rovid_uve::RendererSpec(renderer)});
    benchmark::DoNotOptimize(result);
    output += console->captured().size();
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
  state.counters["screen_bytes_per_run"] =
      benchmark::Counter(static_cast<double>(output) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RunToCaptureConsole)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
