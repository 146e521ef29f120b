// Test support for the live renderer: a renderer whose inner operations and
// run fields a test can reach, a scripted monotonic clock, and steps put in
// the tree by hand.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "base/scoped_override.hpp"
#include "console/console.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"
#include "../layout/layout_support.hpp"

namespace rovid_uve::renderer_testing {

using layout_testing::add_step;
using layout_testing::draw;
using layout_testing::tool;

// Opens the renderer's inner operations and fields to tests.
class TestRenderer : public RichStreamRenderer {
 public:
  using RichStreamRenderer::RichStreamRenderer;

  using RichStreamRenderer::apply_root_duration;
  using RichStreamRenderer::build_live_frame;
  using RichStreamRenderer::build_live_panels;
  using RichStreamRenderer::build_step_status_overrides;
  using RichStreamRenderer::build_steps_body;
  using RichStreamRenderer::calculate_step_elapsed_time;
  using RichStreamRenderer::compose_final_transcript;
  using RichStreamRenderer::finalize_display;
  using RichStreamRenderer::finish_running_steps;
  using RichStreamRenderer::format_enhanced_main_title;
  using RichStreamRenderer::format_finished_badge;
  using RichStreamRenderer::format_step_status;
  using RichStreamRenderer::get_analysis_progress_info;
  using RichStreamRenderer::has_running_steps;
  using RichStreamRenderer::prepare_steps_renderable;
  using RichStreamRenderer::print_final_panel_if_needed;
  using RichStreamRenderer::refresh_live_panels;
  using RichStreamRenderer::render_main_panel;
  using RichStreamRenderer::resolve_steps_panel;
  using RichStreamRenderer::summary_window_size;
  using RichStreamRenderer::update_final_duration;

  bool& streaming_tokens_directly() { return streaming_tokens_directly_; }
  using TranscriptModeMixin::summary_hint_printed_once;
  using RichStreamRenderer::last_steps_panel_template;
  using RichStreamRenderer::lock_renderer;
};

// The monotonic clock reads `now` while the object lives.
// (Atomic: a live region's refresh thread may read it.)
struct ScriptedClock {
  std::atomic<double> now{1000.0};
  base::ScopedOverride<MonotonicClock> override{monotonic_clock(), MonotonicClock([this] { return now.load(); })};
};

// A running top-level step started at `started_at` on the monotonic clock.
inline StepPtr running(StepManager& steps, const std::string& id, double started_at, const std::string& name = "search") {
  Step step = tool(id, name, "running");
  step.started_at = started_at;
  return add_step(steps, std::move(step));
}

}  // namespace rovid_uve::renderer_testing
