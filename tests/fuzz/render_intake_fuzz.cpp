// The live renderer's event intake over arbitrary event streams: every line
// of the input that reads as JSON is one event handed to on_event, moved or
// copied by turns; a line "!" ends the run with on_complete. The first byte
// picks the settings (verbose, thinking steps, snapshots, step limit). The
// renderer prints on an in-memory console.
//
// Promises checked:
//   - events are refused only with the documented error kinds, and a
//     refused event leaves the renderer usable;
//   - every event handed in is captured, refused or not;
//   - the answer text only grows, and the caller's buffer holds the same;
//   - after the completion no step is left unfinished.
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "console/console.hpp"
#include "fuzz_support.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"

namespace {

using base::Json;
using namespace rovid_uve;

RendererConfig settings(unsigned char byte) {
  RendererConfig cfg;
  cfg.render_thinking = (byte & 2) != 0;
  cfg.append_finished_snapshots = (byte & 4) != 0;
  cfg.summary_max_steps = (byte >> 3) & 7;
  return cfg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto buffer = std::make_shared<TranscriptBuffer>();
  RichStreamRenderer renderer({.console = console::Console::capture(60),
                               .cfg = settings(data[0]),
                               .verbose = (data[0] & 1) != 0,
                               .transcript_buffer = buffer});
  fuzz::accepts([&] { renderer.on_start(Json{{"agent_name", "fuzz-agent"}, {"query", "q"}}); });
  std::size_t fed = 0;
  std::size_t text_size = 0;
  bool move = false;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    if (line == "!") {
      RunStats stats;
      stats.stop();
      fuzz::accepts([&] { renderer.on_complete(stats); });
      for (const auto& [id, step] : renderer.steps().by_id()) FUZZ_CHECK(step->status == "finished", id);
      continue;
    }
    Json event;
    try {
      event = base::loads(line);
    } catch (const base::Exception&) {
      continue;
    }
    ++fed;
    move = !move;
    fuzz::accepts([&] {
      if (move) {
        renderer.on_event(std::move(event));
      } else {
        renderer.on_event(event);
      }
    });
    FUZZ_CHECK(renderer.state().events.size() == fed, std::to_string(fed));
    const std::string text = renderer.state().buffer.render();
    FUZZ_CHECK(text.size() >= text_size, text);
    FUZZ_CHECK(buffer->render() == text, text);
    text_size = text.size();
  }
  renderer.close();
  return 0;
}
