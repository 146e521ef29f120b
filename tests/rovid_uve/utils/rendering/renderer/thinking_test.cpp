#include "rovid_uve/utils/rendering/renderer/thinking.hpp"

#include <gtest/gtest.h>

#include "base/scoped_override.hpp"

namespace rovid_uve {
namespace {

Step step(std::string id, std::string kind, std::string name = "") {
  Step s;
  s.step_id = std::move(id);
  s.kind = std::move(kind);
  s.name = std::move(name);
  return s;
}

TEST(ThinkingAnchors, AnchorTest) {
  struct Case {
    std::string kind, name;
    bool anchor;
  };
  const Case cases[] = {
      {"agent", "", true},           {"delegate", "anything", true},
      {"Agent", "", false},          {"Agent", "delegate_x", true},
      {"tool", "Delegate_To_Researcher", true},
      {"tool", "delegate_search", true},
      {"tool", "delegate researcher", true},
      {"tool", "delegate", false},   {"tool", "delegates", false},
      {"tool", "redelegate_x", false}, {"tool", "", false},
      // Letters beyond ASCII: after the prefix they do not matter; within
      // it none lower-cases to the prefix's letters.
      {"tool", "DELEGATE_TO_\u00c4rzte", true},
      {"tool", "Delegate \u0130stanbul", true},
      {"tool", "D\u00c9LEGATE_x", false},
      {"tool", "\u0130delegate_x", false},
      {"tool", "delegat\u00c9_x", false},
      {"tool", "\u212adelegate_x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ThinkingScopeController::is_scope_anchor(step("s", c.kind, c.name)), c.anchor) << c.kind << "/" << c.name;
  }
}

class ThinkingScopes : public ::testing::Test {
 protected:
  ThinkingScopeState& anchor_scope() {
    return controller_.add_scope({.anchor_id = "anchor", .task_id = "t", .context_id = "c"});
  }
  StepPtr thinking_step(const ThinkingScopeState& scope) const {
    return scope.active_thinking_id ? steps_.get(*scope.active_thinking_id) : nullptr;
  }
  std::size_t thinking_steps() const {
    std::size_t count = 0;
    for (const auto& [id, s] : steps_.by_id()) count += s->kind == "thinking";
    return count;
  }

  StepManager steps_{200, [] { return 100.0; }};
  StepServerStartTimes starts_;
  ThinkingScopeController controller_{steps_, starts_};
};

TEST_F(ThinkingScopes, CascadeNeedsAnOpenParentScope) {
  const Step child = step("child-agent", "agent");
  controller_.cascade_anchor_update({.parent_anchor_id = "anchor", .child_step = &child, .now_monotonic = 1.0});
  EXPECT_EQ(controller_.find_scope("anchor"), nullptr);
  ThinkingScopeState& scope = anchor_scope();
  EXPECT_TRUE(scope.running_children.empty());
  scope.closed = true;
  controller_.cascade_anchor_update({.parent_anchor_id = "anchor", .child_step = &child, .now_monotonic = 1.0});
  controller_.cascade_anchor_update(
      {.parent_anchor_id = "anchor", .child_step = &child, .now_monotonic = 1.0, .is_finished = true});
  EXPECT_TRUE(scope.running_children.empty());
  EXPECT_FALSE(scope.active_thinking_id);
  EXPECT_EQ(thinking_steps(), 0u);
}

TEST_F(ThinkingScopes, CascadeReportsRunningAndFinishedAnchors) {
  ThinkingScopeState& scope = anchor_scope();
  const Step child = step("child-agent", "delegate");
  controller_.cascade_anchor_update({.parent_anchor_id = "anchor", .child_step = &child, .server_time = 1.0, .now_monotonic = 1.0});
  EXPECT_EQ(scope.running_children, (std::set<std::string>{"child-agent"}));
  controller_.cascade_anchor_update(
      {.parent_anchor_id = "anchor", .child_step = &child, .server_time = 4.0, .now_monotonic = 5.0, .is_finished = true});
  EXPECT_TRUE(scope.running_children.empty());
  const StepPtr thinking = thinking_step(scope);
  ASSERT_NE(thinking, nullptr);
  EXPECT_EQ(thinking->kind, "thinking");
  EXPECT_EQ(thinking->name, "agent_thinking_step::anchor");
  EXPECT_EQ(thinking->parent_id, "anchor");
  EXPECT_EQ(thinking->task_id, "t");
  EXPECT_EQ(thinking->context_id, "c");
  EXPECT_EQ(thinking->args, (base::Json{{"reason", "deterministic_timeline"}}));
  EXPECT_EQ(thinking->display_label, "\U0001F4AD Thinking\u2026");
  EXPECT_EQ(scope.idle_started_at, 4.0);
  EXPECT_EQ(scope.idle_started_monotonic, 5.0);
}

TEST_F(ThinkingScopes, SecondFinishOfTwoRunningChildrenOpensThinking) {
  ThinkingScopeState& scope = anchor_scope();
  controller_.mark_child_running(scope, step("a", "tool"), 1.0, 1.0);
  controller_.mark_child_running(scope, step("b", "tool"), 1.5, 1.5);
  controller_.mark_child_finished(scope, "a", 2.0, 2.0);
  EXPECT_EQ(scope.running_children, (std::set<std::string>{"b"}));
  EXPECT_FALSE(scope.active_thinking_id);
  controller_.mark_child_finished(scope, "b", 3.0, 3.5);
  ASSERT_TRUE(scope.active_thinking_id);
  EXPECT_EQ(scope.idle_started_at, 3.0);
  // A finish while thinking is open only removes the child.
  const std::string open = *scope.active_thinking_id;
  controller_.mark_child_finished(scope, "c", 4.0, 4.0);
  EXPECT_EQ(scope.active_thinking_id, open);
  EXPECT_EQ(thinking_steps(), 1u);
}

TEST_F(ThinkingScopes, FinishOfUnknownChildAndFinishWithoutServerTime) {
  ThinkingScopeState& scope = anchor_scope();
  controller_.mark_child_finished(scope, "never-running", std::nullopt, 7.0);
  ASSERT_TRUE(scope.active_thinking_id);
  EXPECT_FALSE(scope.idle_started_at);
  EXPECT_EQ(scope.idle_started_monotonic, 7.0);
  ThinkingScopeState& closed = controller_.add_scope({.anchor_id = "other", .task_id = {}, .context_id = {}});
  closed.closed = true;
  controller_.mark_child_finished(closed, "x", 1.0, 1.0);
  EXPECT_FALSE(closed.active_thinking_id);
}

TEST_F(ThinkingScopes, RunningChildClosesThinkingAtItsServerStart) {
  ThinkingScopeState& scope = anchor_scope();
  controller_.start_scope_thinking(scope, 10.0, 50.0);
  const StepPtr thinking = thinking_step(scope);
  ASSERT_NE(thinking, nullptr);
  starts_["child"] = 12.5;
  controller_.mark_child_running(scope, step("child", "tool"), 99.0, 60.0);
  EXPECT_FALSE(scope.active_thinking_id);
  EXPECT_FALSE(scope.idle_started_at);
  EXPECT_EQ(thinking->status, "finished");
  EXPECT_EQ(thinking->duration_ms, 2500);
  EXPECT_EQ(thinking->duration_source, "timeline");
  // Running again changes nothing, even with a span open since.
  controller_.start_scope_thinking(scope, 20.0, 70.0);
  controller_.mark_child_running(scope, step("child", "tool"), 21.0, 71.0);
  EXPECT_TRUE(scope.active_thinking_id);
}

TEST_F(ThinkingScopes, ThinkingFallsBackToMonotonicTimeAndSurvivesPruning) {
  ThinkingScopeState& scope = anchor_scope();
  controller_.start_scope_thinking(scope, std::nullopt, 50.0);
  const StepPtr thinking = thinking_step(scope);
  controller_.finish_scope_thinking(scope, 60.0, 51.25);
  EXPECT_EQ(thinking->duration_ms, 1250);
  controller_.start_scope_thinking(scope, 1.0, 52.0);
  steps_.remove_step(*scope.active_thinking_id);
  controller_.finish_scope_thinking(scope, 2.0, 53.0);
  EXPECT_FALSE(scope.active_thinking_id);
  // No span without an anchor id, in a closed scope, or while one is open.
  ThinkingScopeState& nameless = controller_.add_scope({.anchor_id = "", .task_id = {}, .context_id = {}});
  controller_.start_scope_thinking(nameless, 1.0, 1.0);
  EXPECT_FALSE(nameless.active_thinking_id);
  EXPECT_EQ(controller_.scope_order(), (std::vector<std::string>{"anchor", ""}));
}


// The controller driven as the renderer drives it: steps in a real step
// tree, one update_timeline per applied event, the clock scripted.
class ThinkingTimeline : public ::testing::Test {
 protected:
  StepPtr start(const std::string& kind, const std::string& name, std::optional<std::string> parent = {}) {
    return steps_.start_or_get(
        {.task_id = "t", .context_id = "c", .kind = kind, .name = name, .parent_id = std::move(parent)});
  }
  // One event of `step` with an optional time and status.
  void event(const StepPtr& step, std::optional<double> time, const char* status = nullptr, bool enabled = true) {
    base::Json payload = base::Json::object();
    if (time) payload["time"] = *time;
    if (status) payload["status"] = status;
    controller_.update_timeline(step, payload, {.enabled = enabled});
  }
  std::vector<StepPtr> thinking_under(const std::string& anchor_id) const {
    std::vector<StepPtr> out;
    const auto it = steps_.children().find(anchor_id);
    if (it == steps_.children().end()) return out;
    for (const auto& id : it->second) {
      if (const StepPtr s = steps_.get(id); s && s->kind == "thinking") out.push_back(s);
    }
    return out;
  }
  StepPtr open_span(const std::string& anchor_id) {
    const ThinkingScopeState* scope = controller_.find_scope(anchor_id);
    return scope && scope->active_thinking_id ? steps_.get(*scope->active_thinking_id) : nullptr;
  }

  double now_ = 100.0;
  base::ScopedOverride<MonotonicClock> clock_{monotonic_clock(), MonotonicClock([this] { return now_; })};
  StepManager steps_{0};
  StepServerStartTimes starts_;
  ThinkingScopeController controller_{steps_, starts_};
  StepPtr agent_ = start("agent", "root");
};

TEST_F(ThinkingTimeline, DisabledOrWithoutStepNothingHappens) {
  event(agent_, 10.0, "running", /*enabled=*/false);
  controller_.update_timeline(nullptr, base::Json{{"time", 10.0}});
  EXPECT_TRUE(controller_.scope_order().empty());
  EXPECT_EQ(steps_.by_id().size(), 1u);
}

TEST_F(ThinkingTimeline, FirstAgentEventOpensItsScopeAndASpan) {
  event(agent_, 10.0, "running");
  const ThinkingScopeState* scope = controller_.find_scope(agent_->step_id);
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->anchor_started_at, 10.0);
  EXPECT_EQ(scope->idle_started_at, 10.0);
  EXPECT_EQ(scope->idle_started_monotonic, 100.0);
  const auto spans = thinking_under(agent_->step_id);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0]->status, "running");
  EXPECT_EQ(spans[0]->name, "agent_thinking_step::" + agent_->step_id);
  EXPECT_EQ(spans[0]->parent_id, agent_->step_id);
  EXPECT_EQ(spans[0]->display_label, "\U0001F4AD Thinking\u2026");
  EXPECT_EQ(spans[0]->args, (base::Json{{"reason", "deterministic_timeline"}}));
  EXPECT_EQ(scope->active_thinking_id, spans[0]->step_id);
}

TEST_F(ThinkingTimeline, ChildStartEndsTheSpanAtItsRecordedServerStart) {
  struct Case {
    std::optional<double> recorded_start;
    double event_time;
    std::int64_t expected_ms;
  };
  for (const Case& c : {Case{12.5, 99.0, 2500}, Case{std::nullopt, 13.0, 3000}, Case{0.0, 13.0, 0}}) {
    StepManager steps{0};
    StepServerStartTimes starts;
    ThinkingScopeController controller{steps, starts};
    const StepPtr agent = steps.start_or_get({.kind = "agent", .name = "root"});
    controller.update_timeline(agent, base::Json{{"time", 10.0}, {"status", "running"}});
    const std::string span_id = *controller.find_scope(agent->step_id)->active_thinking_id;
    const StepPtr tool = steps.start_or_get({.kind = "tool", .name = "search", .parent_id = agent->step_id});
    if (c.recorded_start) starts[tool->step_id] = *c.recorded_start;
    now_ = 103.0;
    controller.update_timeline(tool, base::Json{{"time", c.event_time}, {"status", "running"}});
    const ThinkingScopeState& scope = *controller.find_scope(agent->step_id);
    const StepPtr span = steps.get(span_id);
    EXPECT_EQ(span->status, "finished");
    EXPECT_EQ(span->duration_source, "timeline");
    // A zero server duration makes the span time itself: 3 s on the clock.
    EXPECT_EQ(span->duration_ms, c.expected_ms ? c.expected_ms : 3000);
    EXPECT_EQ(scope.running_children, (std::set<std::string>{tool->step_id}));
    EXPECT_FALSE(scope.active_thinking_id);
    // A second running event of the same child changes nothing.
    controller.update_timeline(tool, base::Json{{"time", 14.0}});
    EXPECT_FALSE(controller.find_scope(agent->step_id)->active_thinking_id);
    now_ = 100.0;
  }
}

TEST_F(ThinkingTimeline, ChildFinishReopensThinkingOnceNoChildRuns) {
  event(agent_, 10.0, "running");
  const StepPtr first_span = open_span(agent_->step_id);
  const StepPtr a = start("tool", "a", agent_->step_id);
  const StepPtr b = start("tool", "b", agent_->step_id);
  event(a, 11.0, "running");
  event(b, 12.0, "running");
  event(a, 14.0, "success");
  EXPECT_EQ(open_span(agent_->step_id), nullptr);
  event(b, 15.0, "SUCCEEDED");
  const StepPtr second_span = open_span(agent_->step_id);
  ASSERT_NE(second_span, nullptr);
  EXPECT_NE(second_span, first_span);
  EXPECT_EQ(controller_.find_scope(agent_->step_id)->idle_started_at, 15.0);
  EXPECT_EQ(first_span->status, "finished");
  EXPECT_EQ(first_span->duration_ms, 1000);
  EXPECT_EQ(thinking_under(agent_->step_id).size(), 2u);
}

TEST_F(ThinkingTimeline, AgentFinishClosesTheSpanAndTheScope) {
  event(agent_, 10.0, "running");
  const StepPtr tool = start("tool", "a", agent_->step_id);
  event(tool, 12.0, "running");
  event(tool, 15.0, "success");
  event(agent_, 20.0, "Completed");
  const ThinkingScopeState& scope = *controller_.find_scope(agent_->step_id);
  EXPECT_TRUE(scope.closed);
  EXPECT_EQ(scope.anchor_finished_at, 20.0);
  const auto spans = thinking_under(agent_->step_id);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[1]->duration_ms, 5000);
  // A closed scope ignores children and opens nothing for its anchor.
  const StepPtr late = start("tool", "late", agent_->step_id);
  event(late, 21.0, "running");
  event(agent_, 22.0, "running");
  EXPECT_TRUE(scope.running_children.empty());
  EXPECT_EQ(thinking_under(agent_->step_id).size(), 2u);
  // A repeated finish moves the finish time; a zero time does not.
  event(agent_, 23.0, "finished");
  event(agent_, 0.0, "finished");
  EXPECT_EQ(scope.anchor_finished_at, 23.0);
}

TEST_F(ThinkingTimeline, AgentEventsOpenASpanFromTheAnchorsFirstTimeEvenWhileChildrenRun) {
  event(agent_, 10.0, "running");
  const StepPtr tool = start("tool", "a", agent_->step_id);
  event(tool, 12.0, "running");
  event(agent_, 13.0, "running");
  EXPECT_EQ(controller_.find_scope(agent_->step_id)->idle_started_at, 10.0);
  ASSERT_NE(open_span(agent_->step_id), nullptr);
  // A finish while a child runs and no span is open: open and close at once.
  StepManager steps{0};
  StepServerStartTimes starts;
  ThinkingScopeController controller{steps, starts};
  const StepPtr agent = steps.start_or_get({.kind = "agent", .name = "root"});
  controller.update_timeline(agent, base::Json{{"time", 10.0}});
  const StepPtr busy = steps.start_or_get({.kind = "tool", .name = "a", .parent_id = agent->step_id});
  controller.update_timeline(busy, base::Json{{"time", 11.0}});
  controller.update_timeline(agent, base::Json{{"time", 18.0}, {"status", "success"}});
  const auto& kids = steps.children().at(agent->step_id);
  const StepPtr last = steps.get(kids.back());
  EXPECT_EQ(last->kind, "thinking");
  EXPECT_EQ(last->duration_ms, 8000);
  EXPECT_TRUE(controller.find_scope(agent->step_id)->closed);
}

TEST_F(ThinkingTimeline, FinishAsTheFirstEventGivesAZeroServerSpanTimedOnTheClock) {
  event(agent_, 10.0, "error");
  const auto spans = thinking_under(agent_->step_id);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0]->status, "finished");
  EXPECT_EQ(spans[0]->duration_source, "timeline");
  EXPECT_EQ(spans[0]->duration_ms, 0);
  EXPECT_TRUE(controller_.find_scope(agent_->step_id)->closed);
}

TEST_F(ThinkingTimeline, FinishRuleOfChildEvents) {
  struct Case {
    const char* status;  // null: no status entry
    std::string step_status;
    bool finish;
  };
  const Case cases[] = {
      {"cancelled", "finished", false}, {nullptr, "finished", true}, {"", "finished", true},
      {nullptr, "running", false},      {"Failed", "running", true},  {"STOPPED", "running", true},
      {"done", "finished", false},      {"error", "running", true},
  };
  for (const Case& c : cases) {
    StepManager steps{0};
    StepServerStartTimes starts;
    ThinkingScopeController controller{steps, starts};
    const StepPtr agent = steps.start_or_get({.kind = "agent", .name = "root"});
    controller.update_timeline(agent, base::Json{{"time", 1.0}});
    const StepPtr tool = steps.start_or_get({.kind = "tool", .name = "a", .parent_id = agent->step_id});
    controller.update_timeline(tool, base::Json{{"time", 2.0}});
    tool->status = c.step_status;
    base::Json payload{{"time", 3.0}};
    if (c.status) payload["status"] = c.status;
    controller.update_timeline(tool, payload);
    const ThinkingScopeState& scope = *controller.find_scope(agent->step_id);
    EXPECT_EQ(scope.running_children.empty(), c.finish) << (c.status ? c.status : "(none)") << "/" << c.step_status;
    EXPECT_EQ(scope.active_thinking_id.has_value(), c.finish);
  }
}

TEST_F(ThinkingTimeline, MissingServerTimeMeasuresOnTheMonotonicClock) {
  event(agent_, std::nullopt, "running");
  const StepPtr span = open_span(agent_->step_id);
  const StepPtr tool = start("tool", "a", agent_->step_id);
  now_ = 101.75;
  base::Json payload{{"time", "not a number"}, {"status", 7}};
  controller_.update_timeline(tool, payload);
  EXPECT_EQ(span->duration_ms, 1750);
  EXPECT_FALSE(controller_.find_scope(agent_->step_id)->anchor_started_at);
}

TEST_F(ThinkingTimeline, DelegateScopesCascadeToTheirParentAgent) {
  event(agent_, 10.0, "running");
  const StepPtr agent_span = open_span(agent_->step_id);
  const StepPtr delegate = start("delegate", "delegate_to_research", agent_->step_id);
  starts_[delegate->step_id] = 11.0;
  event(delegate, 11.5, "running");
  EXPECT_EQ(agent_span->status, "finished");
  EXPECT_EQ(agent_span->duration_ms, 1000);
  ASSERT_NE(open_span(delegate->step_id), nullptr);
  EXPECT_EQ(controller_.find_scope(agent_->step_id)->running_children, (std::set<std::string>{delegate->step_id}));
  // The delegate's tools touch only the delegate's scope.
  const StepPtr tool = start("tool", "search", delegate->step_id);
  event(tool, 12.0, "running");
  event(tool, 13.0, "success");
  EXPECT_EQ(open_span(agent_->step_id), nullptr);
  EXPECT_EQ(controller_.find_scope(delegate->step_id)->idle_started_at, 13.0);
  // The delegate's finish closes its scope and reopens thinking on the agent.
  event(delegate, 16.0, "completed");
  EXPECT_TRUE(controller_.find_scope(delegate->step_id)->closed);
  EXPECT_EQ(thinking_under(delegate->step_id).back()->duration_ms, 3000);
  ASSERT_NE(open_span(agent_->step_id), nullptr);
  EXPECT_EQ(controller_.find_scope(agent_->step_id)->idle_started_at, 16.0);
  EXPECT_TRUE(controller_.find_scope(agent_->step_id)->running_children.empty());
}

TEST_F(ThinkingTimeline, EventsWithoutAnOpenScopeChangeNothing) {
  // No scope yet for the anchor; a parent the tree does not hold; no anchor.
  const StepPtr early = start("tool", "early", agent_->step_id);
  event(early, 1.0, "running");
  const StepPtr orphan = start("tool", "orphan", std::string("missing-parent"));
  event(orphan, 1.0, "running");
  const StepPtr top = start("tool", "top");
  event(top, 1.0, "running");
  EXPECT_TRUE(controller_.scope_order().empty());
  // The anchor's first event does not know the early child.
  event(agent_, 2.0, "running");
  EXPECT_TRUE(controller_.find_scope(agent_->step_id)->running_children.empty());
  // A thinking step reported by the stream is no child.
  const StepPtr reported = start("thinking", "stream_thinking", agent_->step_id);
  event(reported, 3.0, "running");
  EXPECT_TRUE(controller_.find_scope(agent_->step_id)->running_children.empty());
  EXPECT_NE(open_span(agent_->step_id), nullptr);
}

TEST_F(ThinkingTimeline, PrunedSpanIsForgottenAndANewOneMadeLater) {
  event(agent_, 10.0, "running");
  const std::string pruned = open_span(agent_->step_id)->step_id;
  steps_.remove_step(pruned);
  const StepPtr tool = start("tool", "a", agent_->step_id);
  event(tool, 11.0, "running");
  EXPECT_FALSE(controller_.find_scope(agent_->step_id)->active_thinking_id);
  event(tool, 12.0, "success");
  const StepPtr fresh = open_span(agent_->step_id);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->step_id, pruned);
}

TEST_F(ThinkingTimeline, CloseActiveScopesEndsOpenSpansAndLeavesScopesOpen) {
  event(agent_, 10.0, "running");
  const StepPtr delegate = start("delegate", "helper", agent_->step_id);
  event(delegate, std::nullopt, "running");
  const StepPtr delegate_span = open_span(delegate->step_id);
  event(agent_, 11.0, "running");
  const StepPtr agent_span = open_span(agent_->step_id);
  now_ = 104.0;
  controller_.close_active_scopes(std::nullopt);
  for (const StepPtr& span : {agent_span, delegate_span}) {
    EXPECT_EQ(span->status, "finished");
    EXPECT_EQ(span->duration_ms, 4000);
  }
  EXPECT_FALSE(controller_.find_scope(agent_->step_id)->closed);
  EXPECT_EQ(controller_.find_scope(agent_->step_id)->running_children, (std::set<std::string>{delegate->step_id}));
  const std::size_t before = steps_.by_id().size();
  controller_.close_active_scopes(20.0);
  EXPECT_EQ(steps_.by_id().size(), before);
  // With a server time, spans end there; a later anchor event opens anew.
  event(agent_, 12.0, "running");
  const StepPtr later = open_span(agent_->step_id);
  ASSERT_NE(later, nullptr);
  controller_.close_active_scopes(18.0);
  EXPECT_EQ(later->duration_ms, 8000);  // from the anchor's first time, 10.0
}

TEST_F(ThinkingTimeline, ParentLoopEndsTheAnchorWalk) {
  event(agent_, 1.0, "running");
  // Parent links edited into a loop that never reaches the agent.
  const StepPtr a = start("tool", "a", agent_->step_id);
  const StepPtr b = start("tool", "b", a->step_id);
  a->parent_id = b->step_id;
  event(b, 2.0, "running");
  EXPECT_TRUE(controller_.find_scope(agent_->step_id)->running_children.empty());
  EXPECT_NE(open_span(agent_->step_id), nullptr);
}

TEST_F(ThinkingTimeline, ScopeTakesIdsFromALaterAnchorEvent) {
  const StepPtr bare = steps_.start_or_get({.kind = "agent", .name = "bare"});
  event(bare, 1.0, "running");
  EXPECT_FALSE(controller_.find_scope(bare->step_id)->task_id);
  bare->task_id = "task-9";
  bare->context_id = "ctx-9";
  event(bare, 2.0, "running");
  EXPECT_EQ(controller_.find_scope(bare->step_id)->task_id, "task-9");
  EXPECT_EQ(controller_.find_scope(bare->step_id)->context_id, "ctx-9");
  bare->task_id = "other";
  event(bare, 3.0, "running");
  EXPECT_EQ(controller_.find_scope(bare->step_id)->task_id, "task-9");
}

}  // namespace
}  // namespace rovid_uve
