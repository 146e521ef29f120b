// The Steps panel of the live view: per top-level step a status text (the
// elapsed time while it runs, a duration badge once finished), the summary
// window, the panel the layout draws (or a "No steps yet" placeholder) and
// the progress footer below its rows while steps run.
#include <cmath>
#include <cstdio>

#include "base/ascii.hpp"
#include "rovid_uve/utils/rendering/formatting.hpp"
#include "rovid_uve/utils/rendering/layout/progress.hpp"
#include "rovid_uve/utils/rendering/layout/summary.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"

namespace rovid_uve {
namespace {

// "%.2f" of the value (the usual rounding of the binary value).
std::string two_decimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// The title of a panel as plain text, none for anything else.
const console::Text* panel_title(const console::Renderable& renderable) {
  const auto* panel = dynamic_cast<const console::Panel*>(&renderable);
  if (!panel || !panel->options().title) return nullptr;
  return &*panel->options().title;
}

bool is_steps_title(const console::Text& title) { return base::ascii::iequals(title.plain(), "steps"); }

}  // namespace

std::string RichStreamRenderer::format_step_status(const Step& step) const {
  if (is_step_finished(step)) return format_finished_badge(step);
  const double elapsed = calculate_step_elapsed_time(step);
  if (elapsed >= 0.1) return "[" + two_decimals(elapsed) + "s]";
  // Halves to even, as the default rounding mode does.
  const double ms = std::nearbyint(elapsed * 1000);
  if (!(ms > 0)) return "";
  return "[" + std::to_string(static_cast<long long>(ms)) + "ms]";
}

std::string RichStreamRenderer::format_finished_badge(const Step& step) {
  std::string payload;
  if (step.duration_unknown) {
    payload = "??s";
  } else if (!step.duration_ms || *step.duration_ms <= 0) {
    payload = "<1ms";
  } else if (*step.duration_ms >= 100) {
    payload = two_decimals(static_cast<double>(*step.duration_ms) / 1000) + "s";
  } else {
    payload = std::to_string(*step.duration_ms) + "ms";
  }
  return "[" + payload + "]";
}

double RichStreamRenderer::calculate_step_elapsed_time(const Step& step) const {
  const std::optional<double>& server_time = stream_processor_.server_elapsed_time;
  if (server_time) {
    if (const auto it = step_server_start_times_.find(step.step_id); it != step_server_start_times_.end())
      return std::max(0.0, *server_time - it->second);
  }
  const double elapsed = monotonic_now() - step.started_at;
  // A reading that is not a number counts as no time at all.
  return elapsed > 0.0 ? elapsed : 0.0;
}

StepStatusOverrides RichStreamRenderer::build_step_status_overrides() const {
  StepStatusOverrides overrides;
  for (const std::string& step_id : steps_->order()) {
    const StepPtr step = steps_->get(step_id);
    if (!step) continue;
    std::string status;
    try {
      status = format_step_status(*step);
    } catch (const std::exception&) {
      // A step whose status cannot be computed shows its own.
      continue;
    }
    if (!status.empty()) overrides.emplace(step_id, std::move(status));
  }
  return overrides;
}

long long RichStreamRenderer::summary_window_size() const {
  if (state_.finalizing_ui) return 0;
  return cfg_.summary_display_window.value_or(0);
}

std::shared_ptr<const ZIDPanel> RichStreamRenderer::resolve_steps_panel() {
  const long long window = summary_window_size();
  StepStatusOverrides overrides = build_step_status_overrides();
  const std::vector<console::RenderablePtr> panels =
      render_summary_panels(TranscriptState(state_), *steps_,
                            {.summary_window = window > 0 ? std::optional<long long>(window) : std::nullopt,
                             .include_query_panel = false,
                             .include_final_panel = false,
                             .step_status_overrides = std::move(overrides)});
  for (const auto& renderable : panels) {
    if (!renderable) continue;
    const console::Text* title = panel_title(*renderable);
    if (!title || !is_steps_title(*title)) continue;
    if (auto panel = std::dynamic_pointer_cast<const ZIDPanel>(renderable)) return panel;
    break;
  }
  // A fresh "No steps yet" text each time: nothing shares the placeholder.
  return std::make_shared<const ZIDPanel>(
      console::Text("No steps yet", "dim"),
      console::PanelOptions{.title = console::Text("Steps"), .border_style = console::Style::parse("blue")});
}

std::pair<std::shared_ptr<const ZIDPanel>, console::RenderablePtr> RichStreamRenderer::prepare_steps_renderable(
    bool include_progress) {
  std::shared_ptr<const ZIDPanel> panel = resolve_steps_panel();
  last_steps_panel_template_ = panel;
  // The panel's content, sharing the panel's ownership.
  console::RenderablePtr body(panel, &panel->content());
  if (include_progress && !state_.finalizing_ui) {
    std::shared_ptr<console::Group> footer = build_progress_footer({.state = &state_,
                                                                    .steps = steps_.get(),
                                                                    .started_at = started_at_,
                                                                    .server_elapsed_time =
                                                                        stream_processor_.server_elapsed_time});
    if (footer) {
      auto group = std::make_shared<console::Group>();
      if (const auto* inner = dynamic_cast<const console::Group*>(body.get())) {
        for (const auto& item : inner->items()) group->add(item);
      } else {
        group->add(body);
      }
      group->add(console::RenderablePtr(std::move(footer)));
      body = std::move(group);
    }
  }
  return {std::move(panel), std::move(body)};
}

std::shared_ptr<const console::Group> RichStreamRenderer::build_steps_body(bool include_progress) {
  auto [panel, body] = prepare_steps_renderable(include_progress);
  if (auto group = std::dynamic_pointer_cast<const console::Group>(body)) return group;
  return std::make_shared<const console::Group>(std::vector<console::Content>{console::Content(std::move(body))});
}

std::shared_ptr<const console::Group> RichStreamRenderer::render_steps_text() {
  const auto lock = lock_renderer();
  return build_steps_body(true);
}

bool RichStreamRenderer::has_running_steps() const {
  for (const auto& [id, step] : steps_->by_id())
    if (step && !is_step_finished(*step)) return true;
  return false;
}

}  // namespace rovid_uve
