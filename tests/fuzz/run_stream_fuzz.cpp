// The run stream loops over arbitrary event-stream bodies: the synchronous
// loop reading the body's events, and the asynchronous loop fed the same
// events, each on a renderer that keeps what it is shown.
//
// Promises checked:
//   - neither loop fails on any body (a renderer that never fails, no
//     approval handler): whatever the events hold, they end with a result;
//   - the usage is always an object, the start time (when known) is not
//     after the end time;
//   - both loops show at most one event per decodable event and nothing
//     after the first final event.
#include <optional>
#include <string>
#include <vector>

#include "base/logging.hpp"
#include "fuzz_support.hpp"
#include "rovid_uve/client/detail/run_rendering_internal.hpp"
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/client_utils/line_source.hpp"
#include "rovid_uve/utils/client_utils/sse_stream.hpp"
#include "rovid_uve/utils/client_utils/streaming_errors.hpp"
#include "rovid_uve/utils/rendering/models.hpp"

namespace {

using base::Json;

struct KeepingRenderer : rovid_uve::RunRenderer {
  void on_start(const Json&) override { ++announcements; }
  void on_event(const Json&) override { ++shown; }
  void on_complete(const rovid_uve::RunStats&) override {}
  std::size_t shown = 0;
  std::size_t announcements = 0;
};

struct ListSource : rovid_uve::RunEventSource {
  std::optional<Json> next(std::stop_token) override {
    if (index < items.size()) return items[index++];
    return std::nullopt;
  }
  std::vector<Json> items;
  std::size_t index = 0;
};

void check_result(const rovid_uve::StreamLoopResult& result) {
  FUZZ_CHECK(result.stats_usage.is_object(), result.stats_usage.dump());
  if (result.started_monotonic) FUZZ_CHECK(*result.started_monotonic <= result.finished_monotonic, "clock");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  base::logging::get_logger(rovid_uve::kClientUtilsLogger).set_disabled(true);
  base::logging::get_logger("rovid_uve.client.run_rendering").set_disabled(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::as_text(data, size);
  const rovid_uve::AgentRunRenderingManager manager;

  // The events and what the loop should make of them.
  ListSource source;
  std::size_t decodable = 0, before_final = 0;
  {
    rovid_uve::BufferLineSource lines(body, rovid_uve::SourceLine::Kind::Text);
    bool final_seen = false;
    for (const auto& event : rovid_uve::iter_sse_events(lines, 5)) {
      source.items.push_back(event.to_json());
      const auto ev = manager._parse_event(event.to_json());
      if (!ev || !ev->is_object()) continue;
      ++decodable;
      if (!final_seen) ++before_final;
      if (rovid_uve::AgentRunRenderingManager::_is_final_event(*ev)) final_seen = true;
    }
  }

  KeepingRenderer sync_renderer;
  Json sync_meta = manager.build_initial_metadata("a1", "hi", Json::object());
  rovid_uve::BufferLineSource lines(body, rovid_uve::SourceLine::Kind::Text);
  auto events = rovid_uve::iter_sse_events(lines, 5);
  std::optional<rovid_uve::StreamLoopResult> sync;
  try {
    sync = rovid_uve::detail::consume_sse_events(manager, events, sync_renderer, sync_meta, nullptr);
  } catch (const std::exception& e) {
    fuzz::fail("the synchronous loop failed", e.what());
  }
  check_result(*sync);
  FUZZ_CHECK(sync_renderer.shown <= before_final && before_final <= decodable, std::to_string(sync_renderer.shown));

  KeepingRenderer async_renderer;
  Json async_meta = manager.build_initial_metadata("a1", "hi", Json::object());
  std::optional<rovid_uve::StreamLoopResult> async;
  try {
    async = manager.run_async_stream_loop(source, async_renderer, async_meta, {.skip_final_render = false});
  } catch (const std::exception& e) {
    fuzz::fail("the asynchronous loop failed", e.what());
  }
  check_result(*async);
  FUZZ_CHECK(async_renderer.shown <= before_final, std::to_string(async_renderer.shown));
  return 0;
}
