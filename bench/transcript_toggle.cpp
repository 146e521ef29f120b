// What the Ctrl+T toggle adds to the stream loop's work per event: the
// loop's poll with no key waiting while the key thread watches the same
// pseudo-terminal, the same call on a controller that is not active, and
// the transcript view's recording of one event on the renderer's side.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "rovid_uve/utils/rendering/renderer/toggle.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/transcript_host.hpp"

namespace {

using base::Json;

class Host : public zid_test::TranscriptHost {
 public:
  void record(const Json& ev, const base::DateTime& at) { capture_event(ev, at); }
};

void BM_PollWithKeyThreadRunning(benchmark::State& state) {
  zid_test::PseudoTerminal pty(24, 80);
  Host host;
  rovid_uve::TranscriptToggleController toggle({.enabled = true, .input_fd = pty.slave_fd()});
  toggle.on_stream_start(host);
  if (!toggle.active()) state.SkipWithError("no pseudo-terminal");
  for (auto _ : state) toggle.poll(host);
  toggle.on_stream_complete();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PollWithKeyThreadRunning);

void BM_PollInactive(benchmark::State& state) {
  Host host;
  rovid_uve::TranscriptToggleController toggle({.enabled = false});
  for (auto _ : state) toggle.poll(host);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PollInactive);

void BM_CaptureEvent(benchmark::State& state) {
  Host host;
  const Json event = {{"event_type", "step"},
                      {"content", std::string(static_cast<std::size_t>(state.range(0)), 'x')},
                      {"metadata", {{"kind", "agent_step"}, {"step_id", "s-1"}, {"status", "running"}}}};
  const base::DateTime at = base::DateTime::utc(2024, 5, 1, 12, 0, 0);
  for (auto _ : state) host.record(event, at);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptureEvent)->Arg(64)->Arg(4096);

}  // namespace
