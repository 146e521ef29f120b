// The renderer's controllers over arbitrary event streams: every line of the
// input that reads as JSON is one event, handled as the live renderer does
// (metadata extraction, the step tree, the thinking controller, the tool
// panel controller with snapshots printed); the first byte picks the
// snapshot clamps. Lines starting with "!" end the run early as the final
// answer would (open thinking spans closed, every panel finished).
//
// Promises checked:
//   - events are refused only with the documented error kinds, and a
//     refused event leaves the controllers usable;
//   - every panel is "running" or "finished", its body blocks begin with the
//     argument heading or the output prefix, and a known duration is never
//     negative;
//   - a scope's open thinking span is a running thinking step under its
//     anchor, and a closed scope has none;
//   - a clamped snapshot body keeps within its limits.
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "console/console.hpp"
#include "fuzz_support.hpp"
#include "rovid_uve/utils/rendering/layout/progress.hpp"
#include "rovid_uve/utils/rendering/renderer/detail/tool_panels_internal.hpp"
#include "rovid_uve/utils/rendering/renderer/thinking.hpp"
#include "rovid_uve/utils/rendering/renderer/tool_panels.hpp"

namespace {

using base::Json;
using namespace rovid_uve;

struct Run {
  explicit Run(unsigned char settings) {
    cfg.append_finished_snapshots = (settings & 1) != 0;
    cfg.snapshot_max_lines = (settings >> 1) & 3;
    cfg.snapshot_max_chars = (settings >> 3) * 3;
  }

  void event(const Json& parsed) {
    Json ev = parsed;
    const bool ok = fuzz::accepts([&] {
      processor.reset_event_tracking();
      const Json meta = processor.extract_event_metadata(ev);
      const ToolCallParse calls = processor.parse_tool_calls(ev);
      const Json& payload = meta["metadata"];
      StepPtr tracked;
      try {
        tracked = steps.apply_event(ev);
      } catch (const base::ValueError&) {
        tracked = nullptr;
      }
      if (tracked) thinking.update_timeline(tracked, payload.is_object() ? payload : Json::object());
      processor.track_tools_and_agents(calls.tool_name, calls.tool_calls_info,
                                       [](std::string_view name) { return is_delegation_tool(name); });
      tools.handle_agent_step(ev, calls, {.tracked_step = tracked});
    });
    (void)ok;
    check();
  }

  void finish() {
    thinking.close_active_scopes(processor.server_elapsed_time);
    tools.finish_all_panels();
    for (const auto& [sid, panel] : tools.panels()) FUZZ_CHECK(panel.status == "finished", sid);
    check();
  }

  void check() const {
    for (const auto& [sid, panel] : tools.panels()) {
      FUZZ_CHECK(panel.status == "running" || panel.status == "finished", sid);
      for (const std::string& chunk : panel.chunks) {
        FUZZ_CHECK(chunk.starts_with("**Args:**\n") || chunk.starts_with(tools.panel_output_prefix()), chunk);
      }
      if (panel.duration_seconds) FUZZ_CHECK(!(*panel.duration_seconds < 0.0), sid);
      std::string body;
      for (const std::string& chunk : panel.chunks) body += chunk;
      const std::string clamped =
          tool_panels_detail::clamp_snapshot_body(body, cfg.snapshot_max_lines, cfg.snapshot_max_chars);
      if (*cfg.snapshot_max_chars > 0) {
        const std::size_t limit = std::max<std::size_t>(*cfg.snapshot_max_chars, 14);
        FUZZ_CHECK(base::utf8::length(clamped) <= limit, clamped);
      }
    }
    for (const std::string& anchor : thinking.scope_order()) {
      const ThinkingScopeState* scope = const_cast<ThinkingScopeController&>(thinking).find_scope(anchor);
      FUZZ_CHECK(scope != nullptr, anchor);
      if (scope->closed) FUZZ_CHECK(!scope->active_thinking_id, anchor);
      if (!scope->active_thinking_id) continue;
      if (const StepPtr span = steps.get(*scope->active_thinking_id)) {
        FUZZ_CHECK(span->kind == "thinking" && span->status == "running", span->step_id);
        FUZZ_CHECK(span->parent_id == anchor, span->step_id);
      }
    }
  }

  RendererConfig cfg;
  StepManager steps{0};
  StreamProcessor processor;
  StepServerStartTimes starts;
  std::shared_ptr<console::Console> console = console::Console::capture(60);
  ToolPanelController tools{{.steps = steps,
                             .stream_processor = processor,
                             .console = console,
                             .cfg = cfg,
                             .step_server_start_times = starts,
                             .output_prefix = std::string(ToolPanelController::OUTPUT_PREFIX)}};
  ThinkingScopeController thinking{steps, starts};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  Run run(data[0]);
  std::string_view rest = fuzz::as_text(data + 1, size - 1);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.starts_with('!')) {
      run.finish();
      continue;
    }
    Json parsed;
    if (!fuzz::accepts([&] { parsed = base::loads(line); })) continue;
    run.event(parsed);
  }
  run.finish();
  return 0;
}
