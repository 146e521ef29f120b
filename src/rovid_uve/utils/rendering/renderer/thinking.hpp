// ThinkingScopeController: the synthetic thinking steps of a run's step
// tree. Within the scope of an agent or a delegation (a scope anchor), a
// step labelled "💭 Thinking…" covers the time in which that agent runs none
// of its children: it opens when the scope falls idle and closes when a
// child starts or the anchor finishes.
//
// The renderer hands every applied step event to update_timeline: an event
// of an anchor opens its scope (and a span when none is open), finishes it
// on a finish status, and reports the anchor as a child to the anchor
// above; an event of another step reaches the scope of its nearest anchor
// as a child that starts or finishes. close_active_scopes ends every open
// span when the final answer arrives or the run completes. Everything
// follows from the events and their "time" entries (server seconds, with
// the monotonic clock when one of a pair is missing); the controller keeps
// no timer.
//
// One controller per renderer, on the thread that feeds the events; the
// step tree and the start-time mapping are the renderer's own, kept by
// reference.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"

#include "rovid_uve/utils/rendering/models.hpp"
#include "rovid_uve/utils/rendering/state.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"

namespace rovid_uve {

// Step id -> the server time at which the step started.
using StepServerStartTimes = std::unordered_map<std::string, double>;

inline constexpr std::string_view kThinkingStepLabel = "\U0001F4AD Thinking\u2026";
inline constexpr std::string_view kThinkingStepPrefix = "agent_thinking_step::";

// The lower-case event statuses that finish a step.
inline constexpr auto FINISHED_STATUS_HINTS = std::to_array<std::string_view>(
    {"success", "failed", "stopped", "completed", "finished", "succeeded", "error"});

// Options of ThinkingScopeController::update_timeline.
struct TimelineOptions {
  // The renderer's render_thinking setting; off, an event changes nothing.
  bool enabled = true;
};

class ThinkingScopeController {
 public:
  ThinkingScopeController(StepManager& steps, const StepServerStartTimes& step_server_start_times);

  // One step event, after it was applied to the step tree: `step` is the
  // step it created or updated (null: nothing happens), `payload` the
  // event's metadata, of which "time" (server seconds) and "status" are
  // read. An event counts as a finish when its status, lower-cased, is one
  // of FINISHED_STATUS_HINTS, or when it has no status and the step is
  // finished.
  void update_timeline(const StepPtr& step, const base::Json& payload, const TimelineOptions& options = {});
  // Ends every open span, in the order the scopes were made, at
  // `server_time` (the monotonic clock when none). Scopes stay open.
  void close_active_scopes(std::optional<double> server_time);

  // The scope of an anchor, or null. Scopes stay where they are for the
  // controller's life, so a pointer stays good.
  ThinkingScopeState* find_scope(const std::string& anchor_id);
  // Stores a new scope under its anchor id (an existing one is kept).
  ThinkingScopeState& add_scope(ThinkingScopeState scope);
  // Anchor ids in the order their scopes were created.
  const std::vector<std::string>& scope_order() const { return scope_order_; }

  // Kind "agent" or "delegate", or a name that, lower-cased, begins with
  // "delegate_to_", "delegate_" or "delegate ".
  static bool is_scope_anchor(const Step& step);

  struct AnchorReport {
    std::string parent_anchor_id;
    const Step* child_step = nullptr;
    std::optional<double> server_time;
    double now_monotonic = 0.0;
    bool is_finished = false;
  };
  // Reports an anchor, as a child, to the scope of the anchor above it;
  // nothing when that scope does not exist or is closed.
  void cascade_anchor_update(const AnchorReport& report);

  // A child started: recorded as running; an open span closes at the
  // child's server start time (else `server_time`).
  void mark_child_running(ThinkingScopeState& scope, const Step& step, std::optional<double> server_time,
                          double now_monotonic);
  // A child finished: no longer running; a scope left idle opens a span.
  void mark_child_finished(ThinkingScopeState& scope, const std::string& step_id, std::optional<double> server_time,
                           double now_monotonic);
  // Opens a span in an open scope without one.
  void start_scope_thinking(ThinkingScopeState& scope, std::optional<double> start_server_time,
                            double start_monotonic);
  // Closes the open span, timed on the server clock when both ends are
  // known, else on the monotonic clock.
  void finish_scope_thinking(ThinkingScopeState& scope, std::optional<double> end_server_time, double end_monotonic);

 private:
  struct EventTimes {
    std::optional<double> server_time;
    std::string status_hint;
    double now_monotonic = 0.0;
  };
  void update_anchor_thinking(const Step& step, const EventTimes& times);
  void update_child_thinking(const Step& step, const EventTimes& times);
  // The id of the first anchor above the step, or none (also when the walk
  // meets an id the step tree does not hold).
  std::optional<std::string> resolve_anchor_id(const Step& step) const;
  ThinkingScopeState& get_or_create_scope(const Step& step);

  StepManager& steps_;
  const StepServerStartTimes& step_server_start_times_;
  std::unordered_map<std::string, ThinkingScopeState> scopes_;
  std::vector<std::string> scope_order_;
};

}  // namespace rovid_uve
