// The collecting stream loop of traced and exported runs over arbitrary
// event-stream bodies, on a renderer that keeps what it is shown.
//
// Promises checked:
//   - the loop never fails on any body (a renderer that never fails, no
//     approval handler) and completes the key controller exactly once;
//   - every kept event is a non-empty object, and no more events are kept
//     or shown than the body holds decodable objects;
//   - at most five events are read after the first final event;
//   - the usage is an object and the start (when known) is not after the end.
#include <optional>
#include <string>

#include "base/logging.hpp"
#include "fuzz_support.hpp"
#include "rovid_uve/client/detail/agents_run_internal.hpp"
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/client_utils/line_source.hpp"
#include "rovid_uve/utils/client_utils/sse_stream.hpp"
#include "rovid_uve/utils/client_utils/streaming_errors.hpp"

namespace {

using base::Json;

struct Controller : rovid_uve::RunKeyController {
  bool enabled() const override { return true; }
  void on_stream_start() override {}
  void poll() override {}
  void on_stream_complete() override { ++completions; }
  int completions = 0;
};

struct KeepingRenderer : rovid_uve::RunRenderer {
  void on_start(const Json&) override {}
  void on_event(const Json&) override { ++shown; }
  void on_complete(const rovid_uve::RunStats&) override {}
  rovid_uve::RunKeyController* transcript_controller() override { return &controller; }
  std::size_t shown = 0;
  Controller controller;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  base::logging::get_logger(rovid_uve::kClientUtilsLogger).set_disabled(true);
  base::logging::get_logger("rovid_uve.client.run_rendering").set_disabled(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::as_text(data, size);
  const rovid_uve::AgentRunRenderingManager manager;

  // How many events the body holds, decodable objects among them.
  std::size_t all = 0, objects = 0;
  {
    rovid_uve::BufferLineSource lines(body, rovid_uve::SourceLine::Kind::Text);
    for (const auto& event : rovid_uve::iter_sse_events(lines, 5)) {
      ++all;
      const auto ev = manager._parse_event(event.to_json());
      if (ev && ev->is_object()) ++objects;
    }
  }

  KeepingRenderer renderer;
  Json meta = manager.build_initial_metadata("a1", "hi", Json::object());
  rovid_uve::BufferLineSource lines(body, rovid_uve::SourceLine::Kind::Text);
  auto events = rovid_uve::iter_sse_events(lines, 5);
  std::optional<rovid_uve::RunStreamOutputs> out;
  try {
    out = rovid_uve::detail::collect_sse_events(manager, events, renderer, meta, nullptr);
  } catch (const std::exception& e) {
    fuzz::fail("the collecting loop failed", e.what());
  }
  FUZZ_CHECK(renderer.controller.completions == 1, std::to_string(renderer.controller.completions));
  FUZZ_CHECK(out->collected_events.has_value(), "no event list");
  for (const auto& ev : *out->collected_events) FUZZ_CHECK(ev.is_object() && !ev.empty(), ev.dump());
  FUZZ_CHECK(out->collected_events->size() <= objects && renderer.shown <= objects, std::to_string(renderer.shown));
  FUZZ_CHECK(out->stats_usage.is_object(), out->stats_usage.dump());
  if (out->started_monotonic) FUZZ_CHECK(*out->started_monotonic <= out->finished_monotonic, "clock");

  // Replaying the kept decisions: no more than five events after the first final one.
  std::size_t read = 0, after_final = 0;
  bool final_seen = false;
  rovid_uve::BufferLineSource again(body, rovid_uve::SourceLine::Kind::Text);
  auto replay = rovid_uve::iter_sse_events(again, 5);
  int count = 0;
  for (const auto& event : replay) {
    ++read;
    auto ev = manager._parse_event(event.to_json());
    if (ev && !ev->is_object()) ev.reset();
    const auto decision = rovid_uve::detail::should_stop_stream(ev, final_seen, count);
    count = decision.post_final_event_count;
    if (final_seen) ++after_final;
    if (decision.is_final && !final_seen) {
      final_seen = true;
      continue;
    }
    if (decision.should_stop) break;
  }
  FUZZ_CHECK(after_final <= 5 && read <= all, std::to_string(after_final));
  return 0;
}
