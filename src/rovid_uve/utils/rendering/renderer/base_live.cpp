// The live region of a streaming run and its main panel: started lazily by
// the first event that changes what the panels show, rebuilt from the
// latest state on the region's refresh thread, switched off in verbose
// mode, and stopped without raising.
#include <cmath>

#include "base/errors.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/utils/rendering/formatting.hpp"
#include "rovid_uve/utils/rendering/layout/panels.hpp"
#include "rovid_uve/utils/rendering/layout/progress.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"
#include "rovid_uve/utils/rendering/renderer/detail/base_internal.hpp"

namespace rovid_uve {


namespace {
constexpr std::string_view kTheme = DEFAULT_TRANSCRIPT_THEME;
}  // namespace

RichStreamRenderer::~RichStreamRenderer() {
  // The key thread calls into this renderer: its stream ends first.
  complete_transcript_controller();
  try {
    shutdown_live(false);
  } catch (...) {
    // A renderer going away stops its region quietly.
  }
}

void RichStreamRenderer::toggle_transcript_mode() {
  const auto lock = lock_renderer();
  TranscriptModeMixin::toggle_transcript_mode();
}

void RichStreamRenderer::set_transcript_mode(bool enabled) {
  const auto lock = lock_renderer();
  TranscriptModeMixin::set_transcript_mode(enabled);
}

void RichStreamRenderer::ensure_live(bool now) {
  const auto lock = lock_renderer();
  if (transcript_mode_enabled()) return;
  // In verbose mode the region stays even while tokens go straight out.
  if (!verbose_ && streaming_tokens_directly_) return;
  if (!ensure_live_stack()) return;
  const bool was_running = live_ != nullptr;
  start_live_if_needed();
  if (!live_) return;
  if (now || !was_running) {
    refresh_live_panels();
  } else {
    // The refresh thread rebuilds the frame at its next redraw.
    live_frame_stale_ = true;
  }
  if (!transcript_mode_enabled() && !state_.finalizing_ui && !summary_hint_printed_once()) print_summary_hint(true);
}

bool RichStreamRenderer::ensure_live_stack() {
  // The console keeps its one live region itself; a renderer without a
  // console cannot host one.
  if (console_) return true;
  renderer_detail::logger().debug("Console missing _live_stack; skipping live UI initialisation");
  return false;
}

void RichStreamRenderer::start_live_if_needed() {
  if (live_ || !cfg_.live) return;
  try {
    // A debounce of 0, below 0 or not a number gives no redraw rate.
    const double rate = cfg_.refresh_debounce != 0 ? 1.0 / cfg_.refresh_debounce : 0.0;
    if (!(rate > 0) || !std::isfinite(rate)) throw base::ValueError("refresh_per_second must be > 0");
    live_ = std::make_unique<console::Live>(
        *console_, console::Content(console::RenderablePtr()),
        console::LiveOptions{.refresh_per_second = rate,
                             .transient = !cfg_.persist_live,
                             .frame_source = [this] { rebuild_stale_frame(); }});
    live_->start();
  } catch (const std::exception&) {
    // No region this time; the next call tries again.
    live_.reset();
  }
}

void RichStreamRenderer::rebuild_stale_frame() {
  // Never wait: while another thread holds the renderer, the region draws
  // its last frame again.
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !live_ || !live_frame_stale_) return;
  live_frame_stale_ = false;
  try {
    live_->update(build_live_frame());
  } catch (const std::exception& error) {
    renderer_detail::log_with_error(base::logging::DEBUG, error, "Failed to refresh live display");
  }
}

void RichStreamRenderer::refresh_live_panels() {
  if (!live_) return;
  live_frame_stale_ = false;
  live_->update(build_live_frame());
}

console::RenderablePtr RichStreamRenderer::build_live_frame() {
  std::shared_ptr<const console::Group> steps_body = build_steps_body(true);
  std::shared_ptr<const ZIDPanel> template_panel = last_steps_panel_template_;
  if (!template_panel) template_panel = resolve_steps_panel();
  const console::PanelOptions& from = template_panel->options();
  auto steps_panel = std::make_shared<const ZIDPanel>(
      console::Content(console::RenderablePtr(std::move(steps_body))),
      console::PanelOptions{.title = from.title ? *from.title : console::Text("Steps"),
                            .padding = from.padding ? *from.padding : console::Padding(0, 1),
                            .border_style = from.border_style ? *from.border_style : console::Style::parse("blue")});
  std::vector<console::RenderablePtr> panels = build_live_panels(render_main_panel(), std::move(steps_panel));
  std::vector<console::Content> items(panels.begin(), panels.end());
  return std::make_shared<const console::Group>(std::move(items));
}

std::vector<console::RenderablePtr> RichStreamRenderer::build_live_panels(console::RenderablePtr main_panel,
                                                                          console::RenderablePtr steps_panel) const {
  if (verbose_) return {std::move(main_panel), std::move(steps_panel)};
  return {std::move(steps_panel), std::move(main_panel)};
}

console::RenderablePtr RichStreamRenderer::render_main_panel() {
  if (!verbose_) {
    if (FinalPanelPtr panel = build_final_panel(TranscriptState(state_), {.theme = std::string(kTheme)}))
      return panel;
  }
  const std::string body(base::pytext::strip_view(state_.buffer.render()));
  return std::make_shared<const ZIDPanel>(create_main_panel(body, format_enhanced_main_title(), std::string(kTheme)));
}

std::string RichStreamRenderer::format_enhanced_main_title() const {
  const AnalysisProgressInfo info = get_analysis_progress_info();
  std::string title = format_main_title(header_text_, info.has_running_steps, get_spinner_char);
  const double elapsed = info.elapsed_time;
  if (elapsed > 0) title += " \u00b7 " + format_elapsed_time(elapsed);
  if (info.total_steps > 1 && info.has_running_steps) {
    if (elapsed > 60)
      title += " \U0001F40C";
    else if (elapsed > 30)
      title += " \u26A0\uFE0F";
  }
  return title;
}

AnalysisProgressInfo RichStreamRenderer::get_analysis_progress_info() const {
  AnalysisProgressInfo info;
  info.total_steps = steps_->order().size();
  if (stream_processor_.server_elapsed_time)
    info.elapsed_time = *stream_processor_.server_elapsed_time;
  else if (started_at_)
    info.elapsed_time = monotonic_now() - *started_at_;
  info.has_running_steps = has_running_steps();
  return info;
}

std::string RichStreamRenderer::final_panel_title() const { return format_final_panel_title(TranscriptState(state_)); }

void RichStreamRenderer::apply_verbosity(bool verbose) {
  const auto lock = lock_renderer();
  if (verbose == verbose_) return;
  verbose_ = verbose;
  const bool desired = !verbose;
  if (cfg_.live != desired) {
    cfg_.live = desired;
    if (!desired)
      shutdown_live();
    else
      ensure_live();
  }
  if (cfg_.live) ensure_live();
}

void RichStreamRenderer::shutdown_live(bool reset_attr) {
  const auto lock = lock_renderer();
  if (!live_) return;
  // The frame that stays on the terminal shows the latest state.
  if (live_frame_stale_ && live_->is_started()) {
    live_frame_stale_ = false;
    try {
      live_->update(build_live_frame());
    } catch (const std::exception& error) {
      renderer_detail::log_with_error(base::logging::DEBUG, error, "Failed to refresh live display");
    }
  }
  try {
    live_->stop();
  } catch (const std::exception& error) {
    renderer_detail::log_with_error(base::logging::ERROR, error, "Failed to stop live display");
  } catch (...) {
    if (reset_attr) live_.reset();
    throw;
  }
  if (reset_attr) live_.reset();
}

}  // namespace rovid_uve
