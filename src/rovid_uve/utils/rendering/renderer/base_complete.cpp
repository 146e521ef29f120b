// The end of a run: the final duration on the root step, open thinking
// spans, lingering steps and tool panels closed, the live region stopped,
// and the final-result panel, the static summary or a line break left on
// the terminal; the summary drawn again when the raw transcript view is
// left; and the accessors the transcript capture reads.
#include <cmath>

#include "base/pytext.hpp"
#include "rovid_uve/utils/rendering/formatting.hpp"
#include "rovid_uve/utils/rendering/layout/progress.hpp"
#include "rovid_uve/utils/rendering/layout/summary.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"
#include "rovid_uve/utils/rendering/renderer/detail/base_internal.hpp"
#include "rovid_uve/utils/rendering/timing.hpp"

namespace rovid_uve {

namespace {

std::optional<long long> window_or_none(long long window) {
  return window > 0 ? std::optional<long long>(window) : std::nullopt;
}

}  // namespace

void RichStreamRenderer::on_complete(const RunStats& stats) {
  const auto lock = lock_renderer();
  state_.finalizing_ui = true;
  handle_stats_duration(stats);
  thinking_controller_->close_active_scopes(state_.final_duration_seconds);
  cleanup_ui_elements();
  finalize_display();
  print_completion_message();
}

void RichStreamRenderer::handle_stats_duration(const RunStats& stats) {
  if (!stats.finished_at) return;
  const double duration = std::max(0.0, *stats.finished_at - stats.started_at);
  update_final_duration(base::Json(duration), true);
}

void RichStreamRenderer::update_final_duration(const base::Json& duration, bool overwrite) {
  if (duration.is_null()) return;
  const std::optional<double> seconds = coerce_server_time(duration);
  if (!seconds) return;
  // max(0.0, value): a value that is not a number gives 0.0.
  double value = *seconds > 0.0 ? *seconds : 0.0;
  const std::optional<double> existing = state_.final_duration_seconds;
  if (!overwrite && existing) return;
  if (overwrite && existing) value = std::max(*existing, value);
  state_.mark_final_duration(value, format_elapsed_time(value));
  apply_root_duration(value);
}

void RichStreamRenderer::apply_root_duration(std::optional<double> duration_seconds) {
  if (!duration_seconds || !root_agent_step_id_ || root_agent_step_id_->empty()) return;
  const StepPtr root = steps_->get(*root_agent_step_id_);
  if (!root) return;
  const double ms = std::nearbyint(*duration_seconds * 1000);  // halves to even
  // Beyond what a step records (not a number, infinite, out of range).
  if (!(std::fabs(ms) < 9.0e18)) return;
  root->duration_ms = static_cast<std::int64_t>(std::max(0.0, ms));
  if (!root->duration_source || root->duration_source->empty()) root->duration_source = "run";
  root->status = "finished";
}

void RichStreamRenderer::cleanup_ui_elements() {
  finish_running_steps();
  tool_controller_->finish_all_panels();
}

void RichStreamRenderer::finish_running_steps() {
  for (const auto& [id, step] : steps_->by_id())
    if (step && !is_step_finished(*step)) mark_incomplete_step(*step);
}

void RichStreamRenderer::mark_incomplete_step(Step& step) {
  step.status = "finished";
  step.duration_unknown = true;
  if (!step.duration_ms) step.duration_ms = 0;
  if (!step.duration_source || step.duration_source->empty()) step.duration_source = "unknown";
}

void RichStreamRenderer::write_line_break_quietly() {
  try {
    console_->write_control("\n");
  } catch (const std::exception&) {
    // The terminal may be gone at the end of a run.
  }
}

void RichStreamRenderer::finalize_display() {
  if (!verbose_ && streaming_tokens_directly_) {
    write_line_break_quietly();
    stop_live_display();
    state_.printed_final_output = true;
    return;
  }
  ensure_live(true);
  auto [header, body] = finalize();
  stop_live_display();
  if (cfg_.live)
    print_final_panel_if_needed();
  else
    render_final_summary(header, body);
}

void RichStreamRenderer::print_final_panel_if_needed() {
  if (state_.printed_final_output) return;
  const std::string buffered = state_.final_text.empty() ? state_.buffer.render() : std::string();
  if (base::pytext::strip_view(state_.final_text.empty() ? buffered : state_.final_text).empty()) return;
  if (transcript_mode_enabled()) return;
  if (!verbose_ && streaming_tokens_directly_) {
    write_line_break_quietly();
    state_.printed_final_output = true;
    return;
  }
  if (!verbose_) return;  // the live region's main panel shows the result
  const FinalPanelPtr panel = build_final_panel(TranscriptState(state_), {.title = final_panel_title()});
  if (!panel) return;
  console_->print(*panel);
  state_.printed_final_output = true;
}

std::pair<std::vector<console::RenderablePtr>, std::vector<console::RenderablePtr>> RichStreamRenderer::finalize() {
  const auto lock = lock_renderer();
  return compose_final_transcript();
}

std::pair<std::vector<console::RenderablePtr>, std::vector<console::RenderablePtr>>
RichStreamRenderer::compose_final_transcript() {
  const std::optional<long long> window = window_or_none(summary_window_size());
  SnapshotOptions options;
  options.query_text = extract_query_from_meta(state_.meta);
  options.meta = state_.meta;
  options.summary_window = window;
  options.step_status_overrides = build_step_status_overrides();
  const TranscriptSnapshot snapshot = build_transcript_snapshot(TranscriptState(state_), *steps_, options);
  TranscriptView view = build_transcript_view(snapshot);
  return {std::move(view.header), std::move(view.body)};
}

void RichStreamRenderer::render_final_summary(const std::vector<console::RenderablePtr>& header,
                                              const std::vector<console::RenderablePtr>& body) {
  for (const auto* list : {&header, &body}) {
    for (const auto& renderable : *list) {
      try {
        if (renderable) console_->print(*renderable);
        console_->print("");
      } catch (const std::exception&) {
        // One renderable that fails to print leaves the others.
      }
    }
  }
}

void RichStreamRenderer::print_completion_message() {
  if (!transcript_mode_enabled()) return;
  try {
    console_->print(
        "[dim]Run finished. Press Ctrl+T to return to the summary view or stay here to inspect events. Use the "
        "post-run viewer for export.[/dim]");
  } catch (const std::exception&) {
  }
}

void RichStreamRenderer::close() { shutdown_live(); }

std::string RichStreamRenderer::get_aggregated_output() {
  const auto lock = lock_renderer();
  return std::string(base::pytext::strip_view(state_.buffer.render()));
}

base::Json RichStreamRenderer::get_transcript_events() {
  const auto lock = lock_renderer();
  return state_.events;
}

void RichStreamRenderer::render_summary_static_sections() {
  const auto lock = lock_renderer();
  const base::Json& meta = state_.meta;
  if (meta.is_object() && !meta.empty()) {
    render_header(meta);
  } else if (!header_text_.empty() && !render_header_rule()) {
    render_header_fallback();
  }
  std::optional<std::string> query = extract_query_from_meta(meta);
  if (!query || query->empty()) query = root_query_;
  if (query && !query->empty()) console_->print(build_user_query_panel(*query));
}

void RichStreamRenderer::render_summary_after_transcript_toggle() {
  const auto lock = lock_renderer();
  if (state_.finalizing_ui)
    render_final_summary_panels();
  else if (live_)
    refresh_live_panels();
  else
    render_static_summary_panels();
}

void RichStreamRenderer::render_final_summary_panels() {
  cfg_.live = false;
  // The region the verbosity switch may just have started is stopped
  // before it is let go.
  shutdown_live();
  render_static_summary_panels();
}

void RichStreamRenderer::render_static_summary_panels() {
  const std::optional<long long> window = window_or_none(summary_window_size());
  const std::vector<console::RenderablePtr> panels =
      render_summary_panels(TranscriptState(state_), *steps_,
                            {.summary_window = window,
                             .include_query_panel = false,
                             .step_status_overrides = build_step_status_overrides()});
  for (const auto& panel : panels)
    if (panel) console_->print(*panel);
}

}  // namespace rovid_uve
