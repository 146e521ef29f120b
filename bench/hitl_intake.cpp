// The remote approval handler's intake on the stream's thread: parsing one
// pending approval event and starting its decision thread, for events with
// small and with large tool arguments. Decisions go to a closed port and
// fail at once; the handler drains between batches.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/json.hpp"
#include "base/logging.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/client/retry.hpp"
#include "rovid_uve/hitl/remote.hpp"

namespace {

using base::Json;

std::shared_ptr<const rovid_uve::Timing> no_waits() {
  const auto& system = rovid_uve::Timing::system();
  return std::make_shared<const rovid_uve::Timing>(
      rovid_uve::Timing{system.monotonic, [](double) {}, system.uniform});
}

Json event_with_args(int keys) {
  Json args = Json::object();
  for (int i = 0; i < keys; ++i) args["arg" + std::to_string(i)] = "value " + std::to_string(i);
  return Json{{"metadata",
               {{"hitl", {{"required", true}, {"decision", "pending"}, {"request_id", "req-0123456789"}}},
                {"tool_info", {{"name", "write_file"}, {"args", args}}}}}};
}

void BM_Intake(benchmark::State& state) {
  base::logging::get_logger("rovid_uve.hitl.remote").set_disabled(true);
  base::logging::get_logger("rovid_uve.client").set_disabled(true);
  rovid_uve::BaseClient client({.api_url = "http://127.0.0.1:1", .api_key = "k", .load_env = false, .timing = no_waits()});
  rovid_uve::RemoteHITLHandler handler(client, {.auto_approve = true, .max_retries = 1});
  const Json event = event_with_args(static_cast<int>(state.range(0)));
  int batch = 0;
  for (auto _ : state) {
    handler.handle_hitl_event(event);
    if (++batch == 64) {
      state.PauseTiming();
      handler.wait_for_pending_decisions(30);
      batch = 0;
      state.ResumeTiming();
    }
  }
  handler.wait_for_pending_decisions(30);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Intake)->Arg(2)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
