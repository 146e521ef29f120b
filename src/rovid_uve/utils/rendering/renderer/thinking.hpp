// ThinkingScopeController: the synthetic thinking steps of a run's step
// tree. Within the scope of an agent or a delegation (a scope anchor), a
// step labelled "💭 Thinking…" covers the time in which that agent runs none
// of its children: it opens when the scope falls idle and closes when a
// child starts or the anchor finishes.
//
// This part holds the controller's state and the rules of anchors and of
// children reaching their anchor's scope: what an anchor is, how an
// anchor's start or finish reaches the scope of the anchor above it, and
// how a child's start or finish opens and closes thinking spans.
//
// One controller per renderer, on the thread that feeds the events; the
// step tree and the start-time mapping are the renderer's own, kept by
// reference.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "rovid_uve/utils/rendering/models.hpp"
#include "rovid_uve/utils/rendering/state.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"

namespace rovid_uve {

// Step id -> the server time at which the step started.
using StepServerStartTimes = std::unordered_map<std::string, double>;

inline constexpr std::string_view kThinkingStepLabel = "\U0001F4AD Thinking\u2026";
inline constexpr std::string_view kThinkingStepPrefix = "agent_thinking_step::";

class ThinkingScopeController {
 public:
  ThinkingScopeController(StepManager& steps, const StepServerStartTimes& step_server_start_times);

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
  StepManager& steps_;
  const StepServerStartTimes& step_server_start_times_;
  std::unordered_map<std::string, ThinkingScopeState> scopes_;
  std::vector<std::string> scope_order_;
};

}  // namespace rovid_uve
