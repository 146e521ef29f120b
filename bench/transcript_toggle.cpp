// What the Ctrl+T toggle adds to the stream loop's work per event: the
// loop's poll with no key waiting while the key thread watches the same
// pseudo-terminal, the same call on a controller that is not active, and
// the transcript view's recording of one event on the renderer's side.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "console/console.hpp"
#include "rovid_uve/utils/rendering/renderer/toggle.hpp"
#include "rovid_uve/utils/rendering/renderer/transcript_mode.hpp"

namespace {

using base::Json;

class Host : public rovid_uve::TranscriptModeMixin {
 public:
  Host() : console_(console::Console::capture(100)) {}
  const std::shared_ptr<console::Console>& console() const override { return console_; }
  rovid_uve::RendererState& state() override { return state_; }
  void apply_verbosity(bool) override {}
  void record(const Json& ev, const base::DateTime& at) { capture_event(ev, at); }

 protected:
  void stop_live_display() override {}
  void render_summary_static_sections() override {}
  void render_summary_after_transcript_toggle() override {}

 private:
  std::shared_ptr<console::Console> console_;
  rovid_uve::RendererState state_;
};

struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
      slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  int master = -1, slave = -1;
};

void BM_PollWithKeyThreadRunning(benchmark::State& state) {
  Pty pty;
  Host host;
  rovid_uve::TranscriptToggleController toggle({.enabled = true, .input_fd = pty.slave});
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
