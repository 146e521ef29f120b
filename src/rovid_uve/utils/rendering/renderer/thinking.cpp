#include "rovid_uve/utils/rendering/renderer/thinking.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/utils/rendering/formatting.hpp"
#include "rovid_uve/utils/rendering/timing.hpp"

namespace rovid_uve {

namespace {

// The event's status hint: a non-empty text status, lower-cased; anything
// else gives no hint.
std::string status_hint_of(const base::Json& payload) {
  if (!payload.is_object()) return {};
  const auto it = payload.find("status");
  if (it == payload.end() || !it->is_string()) return {};
  return base::pytext::lower(it->get_ref<const std::string&>());
}

std::optional<double> server_time_of(const base::Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto it = payload.find("time");
  return it == payload.end() ? std::nullopt : coerce_server_time(*it);
}

bool is_finish(const std::string& status_hint, const Step& step) {
  if (status_hint.empty()) return is_step_finished(step);
  return std::find(FINISHED_STATUS_HINTS.begin(), FINISHED_STATUS_HINTS.end(), status_hint) !=
         FINISHED_STATUS_HINTS.end();
}

// Whether the text, lower-cased, starts with `prefix` (ASCII lower-case
// letters, '_' and ' '), without lower-casing all of it. No character
// outside ASCII lower-cases to one that begins with such a letter ('İ'
// gives "i" and the Kelvin sign "k", neither of which is used), so the
// prefix can only come from ASCII bytes.
bool lowered_starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && base::ascii::iequals(text.substr(0, prefix.size()), prefix);
}

}  // namespace

ThinkingScopeController::ThinkingScopeController(StepManager& steps,
                                                 const StepServerStartTimes& step_server_start_times)
    : steps_(steps), step_server_start_times_(step_server_start_times) {}

void ThinkingScopeController::update_timeline(const StepPtr& step, const base::Json& payload,
                                              const TimelineOptions& options) {
  if (!options.enabled || !step) return;
  EventTimes times;
  times.now_monotonic = monotonic_now();
  times.server_time = server_time_of(payload);
  times.status_hint = status_hint_of(payload);
  // The step may be pruned by what this call adds; keep it alive meanwhile.
  const StepPtr keep = step;
  if (is_scope_anchor(*keep)) {
    update_anchor_thinking(*keep, times);
  } else {
    update_child_thinking(*keep, times);
  }
}

void ThinkingScopeController::close_active_scopes(std::optional<double> server_time) {
  const double now = monotonic_now();
  for (const std::string& anchor_id : scope_order_) {
    ThinkingScopeState& scope = scopes_.at(anchor_id);
    if (scope.active_thinking_id) finish_scope_thinking(scope, server_time, now);
  }
}

void ThinkingScopeController::update_anchor_thinking(const Step& step, const EventTimes& times) {
  ThinkingScopeState& scope = get_or_create_scope(step);
  if (!scope.anchor_started_at && times.server_time) scope.anchor_started_at = times.server_time;
  if (!scope.closed && !scope.active_thinking_id) {
    const bool anchor_start_known = scope.anchor_started_at && *scope.anchor_started_at != 0.0;
    start_scope_thinking(scope, anchor_start_known ? scope.anchor_started_at : times.server_time,
                         times.now_monotonic);
  }
  const bool finished = is_finish(times.status_hint, step);
  if (finished) {
    if (times.server_time && *times.server_time != 0.0) scope.anchor_finished_at = times.server_time;
    finish_scope_thinking(scope, times.server_time, times.now_monotonic);
    scope.closed = true;
  }
  if (const auto parent_anchor_id = resolve_anchor_id(step)) {
    cascade_anchor_update({.parent_anchor_id = *parent_anchor_id,
                           .child_step = &step,
                           .server_time = times.server_time,
                           .now_monotonic = times.now_monotonic,
                           .is_finished = finished});
  }
}

void ThinkingScopeController::update_child_thinking(const Step& step, const EventTimes& times) {
  const auto anchor_id = resolve_anchor_id(step);
  if (!anchor_id) return;
  ThinkingScopeState* scope = find_scope(*anchor_id);
  if (!scope || scope->closed || step.kind == "thinking") return;
  if (is_finish(times.status_hint, step)) {
    mark_child_finished(*scope, step.step_id, times.server_time, times.now_monotonic);
  } else {
    mark_child_running(*scope, step, times.server_time, times.now_monotonic);
  }
}

std::optional<std::string> ThinkingScopeController::resolve_anchor_id(const Step& step) const {
  std::optional<std::string> current = step.parent_id;
  // The step tree refuses loops; the walk is bounded all the same, by the
  // number of steps it could visit.
  std::size_t budget = steps_.by_id().size() + 1;
  while (current && !current->empty() && budget-- > 0) {
    const StepPtr parent = steps_.get(*current);
    if (!parent) return std::nullopt;
    if (is_scope_anchor(*parent)) return parent->step_id;
    current = parent->parent_id;
  }
  return std::nullopt;
}

ThinkingScopeState& ThinkingScopeController::get_or_create_scope(const Step& step) {
  if (ThinkingScopeState* scope = find_scope(step.step_id)) {
    if (!scope->task_id) scope->task_id = step.task_id;
    if (!scope->context_id) scope->context_id = step.context_id;
    return *scope;
  }
  return add_scope({.anchor_id = step.step_id, .task_id = step.task_id, .context_id = step.context_id});
}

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
  return lowered_starts_with(step.name, "delegate_to_") || lowered_starts_with(step.name, "delegate_") ||
         lowered_starts_with(step.name, "delegate ");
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
