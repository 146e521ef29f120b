#include "rovid_uve/utils/rendering/renderer/thinking.hpp"

#include "base/pytext.hpp"
#include "rovid_uve/utils/rendering/timing.hpp"

namespace rovid_uve {

ThinkingScopeController::ThinkingScopeController(StepManager& steps,
                                                 const StepServerStartTimes& step_server_start_times)
    : steps_(steps), step_server_start_times_(step_server_start_times) {}

ThinkingScopeState* ThinkingScopeController::find_scope(const std::string& anchor_id) {
  const auto it = scopes_.find(anchor_id);
  return it == scopes_.end() ? nullptr : &it->second;
}

ThinkingScopeState& ThinkingScopeController::add_scope(ThinkingScopeState scope) {
  const std::string id = scope.anchor_id;
  const auto [it, inserted] = scopes_.emplace(id, std::move(scope));
  if (inserted) scope_order_.push_back(id);
  return it->second;
}

bool ThinkingScopeController::is_scope_anchor(const Step& step) {
  if (step.kind == "agent" || step.kind == "delegate") return true;
  const std::string name = base::pytext::lower(step.name);
  return name.starts_with("delegate_to_") || name.starts_with("delegate_") || name.starts_with("delegate ");
}

void ThinkingScopeController::cascade_anchor_update(const AnchorReport& report) {
  ThinkingScopeState* scope = find_scope(report.parent_anchor_id);
  if (!scope || scope->closed || !report.child_step) return;
  if (report.is_finished) {
    mark_child_finished(*scope, report.child_step->step_id, report.server_time, report.now_monotonic);
  } else {
    mark_child_running(*scope, *report.child_step, report.server_time, report.now_monotonic);
  }
}

void ThinkingScopeController::mark_child_running(ThinkingScopeState& scope, const Step& step,
                                                 std::optional<double> server_time, double now_monotonic) {
  if (!scope.running_children.insert(step.step_id).second) return;
  if (!scope.active_thinking_id || scope.active_thinking_id->empty()) return;
  const auto start = step_server_start_times_.find(step.step_id);
  const std::optional<double> end_server = start != step_server_start_times_.end() ? start->second : server_time;
  finish_scope_thinking(scope, end_server, now_monotonic);
}

void ThinkingScopeController::mark_child_finished(ThinkingScopeState& scope, const std::string& step_id,
                                                  std::optional<double> server_time, double now_monotonic) {
  scope.running_children.erase(step_id);
  if (scope.active_thinking_id || scope.closed || !scope.running_children.empty()) return;
  start_scope_thinking(scope, server_time, now_monotonic);
}

void ThinkingScopeController::start_scope_thinking(ThinkingScopeState& scope, std::optional<double> start_server_time,
                                                   double start_monotonic) {
  if (scope.closed || scope.active_thinking_id || scope.anchor_id.empty()) return;
  StepPtr step = steps_.start_or_get({.task_id = scope.task_id,
                                      .context_id = scope.context_id,
                                      .kind = "thinking",
                                      .name = std::string(kThinkingStepPrefix) + scope.anchor_id,
                                      .parent_id = scope.anchor_id,
                                      .args = base::Json{{"reason", "deterministic_timeline"}}});
  step->display_label = std::string(kThinkingStepLabel);
  scope.active_thinking_id = step->step_id;
  scope.idle_started_at = start_server_time;
  scope.idle_started_monotonic = start_monotonic;
}

void ThinkingScopeController::finish_scope_thinking(ThinkingScopeState& scope, std::optional<double> end_server_time,
                                                    double end_monotonic) {
  if (!scope.active_thinking_id || scope.active_thinking_id->empty()) return;
  StepPtr step = steps_.get(*scope.active_thinking_id);
  if (step) {
    const auto duration = calculate_timeline_duration(scope.idle_started_at, end_server_time,
                                                      scope.idle_started_monotonic, end_monotonic);
    if (!step->display_label || step->display_label->empty()) step->display_label = std::string(kThinkingStepLabel);
    step->finish(duration ? base::Json(*duration) : base::Json(nullptr), {.source = "timeline"});
  }
  scope.active_thinking_id.reset();
  scope.idle_started_at.reset();
  scope.idle_started_monotonic.reset();
}

}  // namespace rovid_uve
