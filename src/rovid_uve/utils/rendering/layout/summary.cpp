#include "rovid_uve/utils/rendering/layout/summary.hpp"

#include "base/pytext.hpp"
#include "console/panel.hpp"

namespace rovid_uve {

namespace summary_detail {

bool _should_include_summary_panel(const console::Renderable& renderable, bool include_query_panel,
                                   bool include_final_panel) {
  const auto* panel = dynamic_cast<const console::Panel*>(&renderable);
  std::string normalised;
  if (panel && panel->options().title) {
    const console::Text& title = *panel->options().title;
    if (title.spans().empty() && title.style().is_null()) normalised = base::pytext::lower(title.plain());
  }
  if (!include_query_panel && normalised == "user request") return false;
  if (!include_final_panel && normalised.starts_with("final result")) return false;
  return true;
}

}  // namespace summary_detail

std::vector<console::RenderablePtr> render_summary_panels(const TranscriptState& state, const StepManager& steps,
                                                          const SummaryPanelOptions& options) {
  const std::string theme =
      options.theme && !options.theme->empty() ? *options.theme : std::string(DEFAULT_TRANSCRIPT_THEME);
  TranscriptState source = state;
  base::Json raw_meta;
  if (const RendererState* renderer = state.renderer()) {
    // The state's snapshot mapping without its events: no summary panel
    // shows them, and a live view draws these panels several times a
    // second for runs of any length.
    base::Json snapshot = base::Json::object();
    snapshot["final_text"] = renderer->final_text;
    snapshot["buffer_text"] = renderer->buffer.render();
    snapshot["events"] = base::Json::array();
    snapshot["meta"] = renderer->meta.is_object() ? renderer->meta : base::Json::object();
    snapshot["final_duration_seconds"] = base::json_or_null(renderer->final_duration_seconds);
    snapshot["final_duration_text"] = base::json_or_null(renderer->final_duration_text);
    raw_meta = snapshot["meta"];
    source = TranscriptState(std::move(snapshot));
  } else if (state.value().is_object()) {
    if (const auto it = state.value().find("meta"); it != state.value().end()) raw_meta = *it;
  }
  const TranscriptSnapshot snapshot = build_transcript_snapshot(
      source, steps,
      {.meta = normalise_meta_payload(raw_meta),
       .summary_window = options.summary_window,
       .theme = theme,
       .step_status_overrides = options.step_status_overrides});
  const TranscriptView view = build_transcript_view(snapshot, theme);
  std::vector<console::RenderablePtr> panels;
  for (const auto& renderable : view.body) {
    if (summary_detail::_should_include_summary_panel(*renderable, options.include_query_panel,
                                                      options.include_final_panel)) {
      panels.push_back(renderable);
    }
  }
  return panels;
}

}  // namespace rovid_uve
