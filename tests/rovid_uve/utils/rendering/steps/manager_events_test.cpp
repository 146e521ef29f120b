// Applying events: identity and aliases, parents, scopes, parallel marks,
// the running index and pruning at the end of an event.
#include <gtest/gtest.h>

#include "base/logging.hpp"
#include "rovid_uve/utils/rendering/steps/detail/manager_internal.hpp"
#include "rovid_uve/utils/rendering/steps/event_processor.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"

namespace rovid_uve {
namespace {

using base::Json;
using Access = detail::StepManagerAccess;
using Ids = std::vector<std::string>;

struct Ev {
  std::string step_id;
  std::string status = "running";
  Json tool_info = nullptr;
  Json extra_meta = Json::object();
  Json top = Json::object();

  Json make() const {
    Json meta = {{"kind", "agent_step"}, {"step_id", step_id}, {"status", status}};
    if (!tool_info.is_null()) meta["tool_info"] = tool_info;
    for (const auto& [k, v] : extra_meta.items()) meta[k] = v;
    Json e = top;
    e["metadata"] = meta;
    return e;
  }
};

StepPtr apply(StepManager& m, const Ev& ev) {
  Json e = ev.make();
  return m.apply_event(e);
}

TEST(StepAliases, WorkedExample) {
  StepManager m;
  StepManager& r = m;
  EXPECT_EQ(Access::canonicalize(r, "S1", {{"id", "C1"}, {"tool_calls", {{{"id", "C1"}}}}}), "C1");
  EXPECT_EQ(Access::canonicalize(r, "S2", {{"tool_calls", {{{"id", " C1 "}}}}}), "C1");
  EXPECT_EQ(Access::canonicalize(r, "S3", {{"tool_calls", {{{"id", "A"}}, {{"id", "B"}}}}}), "S3");
  EXPECT_EQ(Access::canonicalize(r, "S4", Json::object()), "S4");
  EXPECT_EQ(Access::canonicalize(r, "S1", {{"id", "C9"}}), "C1");
  const std::unordered_map<std::string, std::string> expected = {
      {"S1", "C1"}, {"C1", "C1"}, {"S2", "C1"}, {"S3", "S3"}, {"A", "S3"}, {"B", "S3"}, {"S4", "S4"}};
  EXPECT_EQ(Access::step_aliases(m), expected);
  EXPECT_EQ(Access::canonicalize(r, "S5", {{"tool_calls", {{{"id", "Z"}}, {{"id", "B"}}}}}), "S3");
  EXPECT_EQ(Access::step_aliases(m).count("Z"), 0u);
}

TEST(StepParents, HintsAndAliases) {
  StepManager m;
  apply(m, {.step_id = "S1", .tool_info = {{"id", "C1"}}});
  const Json hints[] = {Json::array({"", "  ", 7, "S1", "other"}), " S1", Json::object(), 5, Json::array({""})};
  const std::optional<std::string> expected[] = {"C1", " S1", std::nullopt, std::nullopt, std::nullopt};
  for (std::size_t i = 0; i < std::size(hints); ++i) {
    EXPECT_EQ(Access::coerce_parent_id(m, hints[i]), expected[i]) << hints[i].dump();
  }
}

TEST(StepParents, ChildrenWaitForTheirParentInOrder) {
  StepManager m;
  apply(m, {.step_id = "k1", .extra_meta = {{"previous_step_ids", "P"}}});
  apply(m, {.step_id = "k2", .extra_meta = {{"previous_step_ids", "P"}}});
  EXPECT_TRUE(m.iter_tree().empty());
  EXPECT_EQ(m.state().buffered_children.at("P"), (Ids{"k1", "k2"}));
  apply(m, {.step_id = "P"});
  EXPECT_EQ(m.children().at("P"), (Ids{"k1", "k2"}));
  EXPECT_EQ(m.get("k1")->parent_id, "P");
  EXPECT_EQ(m.iter_tree().size(), 3u);
}

// A child placed under another parent while it waited moves to the awaited
// parent when that one arrives, instead of being listed under both.
TEST(StepParents, ReleasedChildLeavesItsInterimParent) {
  StepManager m;
  apply(m, {.step_id = "b"});
  apply(m, {.step_id = "x", .extra_meta = {{"previous_step_ids", "q"}}});
  apply(m, {.step_id = "x", .extra_meta = {{"previous_step_ids", "b"}}});
  EXPECT_EQ(m.children().at("b"), Ids{"x"});
  apply(m, {.step_id = "q"});
  EXPECT_EQ(m.children().count("b"), 0u);
  EXPECT_EQ(m.children().at("q"), Ids{"x"});
  EXPECT_EQ(m.get("x")->parent_id, "q");
  Ids walked;
  for (const auto& node : m.iter_tree()) walked.push_back(node.step_id);
  EXPECT_EQ(walked, (Ids{"b", "q", "x"}));
}

TEST(StepParents, SelfReferencesAreDropped) {
  base::logging::Capture logs(kStepEventLogger);
  StepManager m;
  apply(m, {.step_id = "a"});
  apply(m, {.step_id = "b", .extra_meta = {{"previous_step_ids", "a"}}});
  apply(m, {.step_id = "b", .extra_meta = {{"previous_step_ids", "b"}}});
  EXPECT_EQ(m.order(), (Ids{"a", "b"}));
  EXPECT_FALSE(m.get("b")->parent_id);
  EXPECT_EQ(logs.messages(), Ids{"Step b cannot parent itself; dropping parent hint"});
}

TEST(StepFailuresInTree, MarkTheParentNowOrWhenItArrives) {
  StepManager m;
  apply(m, {.step_id = "root"});
  apply(m, {.step_id = "child", .extra_meta = {{"previous_step_ids", "root"}}});
  apply(m, {.step_id = "grandchild", .status = "failed", .extra_meta = {{"previous_step_ids", "child"}},
            .top = {{"content", "boom"}}});
  EXPECT_TRUE(m.get("child")->branch_failed);
  EXPECT_FALSE(m.get("root")->branch_failed);
  EXPECT_EQ(m.get("grandchild")->failure_reason, "boom");

  // A step filed under a parent that never came is linked again by its own
  // event before its failure is read: it goes to the root and marks nothing.
  auto orphan = m.start_or_get({.kind = "tool", .name = "x", .parent_id = "later"});
  Json e = Ev{.step_id = orphan->step_id, .status = "error"}.make();
  e["task_state"] = "failed";
  m.apply_event(e);
  EXPECT_EQ(orphan->status, "failed");
  EXPECT_FALSE(orphan->parent_id);
  EXPECT_EQ(m.get_child_count("later"), 0u);
  EXPECT_TRUE(m.state().pending_branch_failures.empty());
}

TEST(StepScopes, DelegationsOpenAndCloseScopes) {
  StepManager m;
  m.set_root_agent("  lead ");
  EXPECT_EQ(m.root_agent_id(), "lead");
  m.set_root_agent("   ");
  m.set_root_agent(std::nullopt);
  EXPECT_EQ(m.root_agent_id(), "lead");

  apply(m, {.step_id = "d1", .tool_info = {{"name", "delegate_to_research_agent"}}});
  apply(m, {.step_id = "d2", .tool_info = {{"name", "delegate_to_research_agent"}}});
  EXPECT_EQ(Access::scope_anchors(m).at("research_agent"), (Ids{"d1", "d2"}));
  auto tool = apply(m, {.step_id = "t", .tool_info = {{"name", "search"}}, .extra_meta = {{"agent_name", " research_agent "}}});
  EXPECT_EQ(tool->parent_id, "d2");
  apply(m, {.step_id = "d1", .status = "finished", .tool_info = {{"name", "delegate_to_research_agent"}}});
  EXPECT_EQ(Access::scope_anchors(m).at("research_agent"), (Ids{"d2"}));
  EXPECT_EQ(Access::step_scope_map(m).count("d1"), 0u);
  apply(m, {.step_id = "d2", .status = "finished", .tool_info = {{"name", "delegate_to_research_agent"}}});
  EXPECT_EQ(Access::scope_anchors(m).count("research_agent"), 0u);

  // A first event that is already terminal registers; the next one releases.
  apply(m, {.step_id = "d3", .status = "finished", .tool_info = {{"name", "delegate-web-search"}}});
  EXPECT_EQ(Access::scope_anchors(m).at("web_search"), Ids{"d3"});
  apply(m, {.step_id = "d3", .status = "failed", .tool_info = {{"name", "delegate-web-search"}}});
  EXPECT_EQ(Access::scope_anchors(m).count("web_search"), 0u);

  // The root agent's scope is never released.
  apply(m, {.step_id = "agent", .tool_info = {{"name", "lead"}}, .extra_meta = {{"agent_name", "lead"}}});
  apply(m, {.step_id = "agent", .status = "finished", .tool_info = {{"name", "lead"}}});
  EXPECT_EQ(Access::scope_anchors(m).at("lead"), Ids{"agent"});
  EXPECT_EQ(Access::step_scope_map(m).at("agent"), "lead");
}

TEST(StepParallel, MarksFollowTheGroup) {
  StepManager m;
  const Json ctx = {{"task_id", "t"}, {"context_id", "c"}};
  auto a = apply(m, {.step_id = "a", .tool_info = {{"name", "x"}}, .top = ctx});
  EXPECT_FALSE(a->is_parallel);
  auto b = apply(m, {.step_id = "b", .tool_info = {{"name", "x"}}, .top = ctx});
  auto other = apply(m, {.step_id = "o", .tool_info = {{"name", "x"}}});
  EXPECT_TRUE(a->is_parallel);
  EXPECT_TRUE(b->is_parallel);
  EXPECT_FALSE(other->is_parallel);
  auto c = apply(m, {.step_id = "c", .tool_info = {{"name", "x"}}, .top = ctx});
  EXPECT_TRUE(c->is_parallel);
  apply(m, {.step_id = "a", .status = "finished", .tool_info = {{"name", "x"}}, .top = ctx});
  EXPECT_FALSE(a->is_parallel);
  EXPECT_TRUE(b->is_parallel && c->is_parallel);
  apply(m, {.step_id = "b", .status = "finished", .tool_info = {{"name", "x"}}, .top = ctx});
  EXPECT_FALSE(b->is_parallel);
  EXPECT_FALSE(c->is_parallel);
  auto lone = apply(m, {.step_id = "lone", .status = "finished", .tool_info = {{"name", "x"}}, .top = {{"task_id", "z"}}});
  EXPECT_FALSE(lone->is_parallel);
  EXPECT_EQ(m.state().running_by_context().count({"z", std::nullopt}), 0u);
  auto del = apply(m, {.step_id = "d", .tool_info = {{"name", "delegate_to_q"}}, .top = ctx});
  EXPECT_FALSE(del->is_parallel);
  EXPECT_EQ(m.state().running_by_context().at({"t", "c"}).ids, (std::unordered_set<std::string>{"c"}));

  // A step that moved to another task stays in its old group; when it ends
  // in the new one, the old group's marks are given again on its next event.
  auto d = apply(m, {.step_id = "e", .tool_info = {{"name", "x"}}, .top = ctx});
  EXPECT_TRUE(d->is_parallel && c->is_parallel);
  apply(m, {.step_id = "e", .tool_info = {{"name", "x"}}, .top = {{"task_id", "t2"}, {"context_id", "c"}}});
  EXPECT_FALSE(d->is_parallel);
  apply(m, {.step_id = "e", .status = "finished", .tool_info = {{"name", "x"}}, .top = {{"task_id", "t2"}, {"context_id", "c"}}});
  EXPECT_FALSE(d->is_parallel);
  apply(m, {.step_id = "c", .tool_info = {{"name", "x"}}, .top = ctx});
  EXPECT_TRUE(c->is_parallel);
  EXPECT_TRUE(d->is_parallel);
}

TEST(StepRunningIndex, TracksTheLatestUnfinishedStep) {
  StepManager m;
  auto step = apply(m, {.step_id = "s", .tool_info = {{"name", "x"}}});
  const StepKey key{std::nullopt, std::nullopt, "tool", "x"};
  EXPECT_EQ(Access::last_running(m).at(key), "s");
  EXPECT_EQ(m.find_running(key), step);
  apply(m, {.step_id = "s", .status = "failed", .tool_info = {{"name", "x"}}});
  EXPECT_EQ(m.find_running(key), step);
  apply(m, {.step_id = "s", .status = "finished", .tool_info = {{"name", "x"}}});
  EXPECT_EQ(Access::last_running(m).count(key), 0u);
  EXPECT_EQ(m.find_running(key), nullptr);
  EXPECT_EQ(m.start_or_get({.kind = "tool", .name = "x"})->step_id, "t::c::tool::x::1");
}

TEST(StepEventsPayload, UpdatesAndMetadata) {
  StepManager m;
  auto step = apply(m, {.step_id = "s", .tool_info = {{"name", "x"}, {"args", {{"a", 1}}}},
                        .extra_meta = {{"task_id", "meta-task"}}, .top = {{"context_id", "ctx"}}});
  EXPECT_EQ(step->task_id, "meta-task");
  EXPECT_EQ(step->context_id, "ctx");
  EXPECT_EQ(step->metadata.at("task_id"), "meta-task");
  apply(m, {.step_id = "s", .tool_info = {{"name", "y"}, {"args", Json::object()}}, .top = {{"task_id", "top"}}});
  EXPECT_EQ(step->name, "y");
  EXPECT_EQ(step->kind, "tool");
  EXPECT_EQ(step->args, Json({{"a", 1}}));
  EXPECT_EQ(step->task_id, "top");
  EXPECT_EQ(step->context_id, "ctx");
  EXPECT_FALSE(step->metadata.contains("task_id"));
  EXPECT_FALSE(step->metadata.contains(COERCION_FAILED_KEY));

  Json refused = {{"metadata", {{"step_id", 5}}}};
  EXPECT_THROW(m.apply_event(refused), base::ValueError);
  EXPECT_EQ(refused["metadata"][std::string(COERCION_FAILED_KEY)], false);
}

// An event handed over whole leaves the same steps as one that is only
// lent: the step keeps the metadata with the canonical step id.
TEST(StepEventsPayload, HandedOverEventsMatchLentOnes) {
  const std::vector<Ev> events = {
      {.step_id = "a", .tool_info = {{"name", "x"}, {"id", "call-1"}}, .extra_meta = {{"time", 1.5}}},
      {.step_id = "a", .status = "finished", .tool_info = {{"name", "x"}, {"id", "call-1"}, {"output", "ok"}}},
      {.step_id = "b", .extra_meta = {{std::string(COERCION_FAILED_KEY), true}}, .top = {{"task_id", "t"}}},
  };
  StepManager lent;
  StepManager handed;
  for (const auto& ev : events) {
    Json event = ev.make();
    const StepPtr a = lent.apply_event(event);
    const StepPtr b = handed.apply_event(ev.make());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->step_id, b->step_id);
    EXPECT_EQ(b->metadata, event["metadata"]);
    EXPECT_EQ(a->metadata, b->metadata);
    EXPECT_EQ(a->status, b->status);
    EXPECT_FALSE(b->metadata.contains(COERCION_FAILED_KEY));
  }
  EXPECT_EQ(lent.get("call-1")->output, handed.get("call-1")->output);
}

TEST(StepEventsPayload, BatchReturnsTheLastCallsStep) {
  StepManager m;
  Json batch = {{"metadata",
                 {{"step_id", "B"},
                  {"status", "running"},
                  {"tool_info", {{"tool_calls", {{{"id", "c1"}, {"name", "a"}}, {{"id", "c2"}, {"name", "b"}}}}}}}}};
  const Json before = batch;
  auto last = m.apply_event(batch);
  EXPECT_EQ(last->step_id, "c2");
  EXPECT_EQ(batch, before);
  EXPECT_EQ(m.order(), (Ids{"c1", "c2"}));
  Json finished = before;
  finished["metadata"]["status"] = "finished";
  m.apply_event(finished);
  EXPECT_EQ(m.by_id().size(), 2u);
  EXPECT_EQ(m.get("c1")->status, "finished");
}

TEST(StepEventsPayload, PruningAtTheEndStillReturnsTheStep) {
  StepManager m(1);
  apply(m, {.step_id = "old"});
  auto child = apply(m, {.step_id = "new", .extra_meta = {{"previous_step_ids", "old"}}});
  EXPECT_EQ(child->step_id, "new");
  EXPECT_TRUE(m.by_id().empty());
  EXPECT_TRUE(m.order().empty());
}

}  // namespace
}  // namespace rovid_uve
