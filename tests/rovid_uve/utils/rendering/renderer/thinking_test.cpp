#include "rovid_uve/utils/rendering/renderer/thinking.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace rovid_uve
