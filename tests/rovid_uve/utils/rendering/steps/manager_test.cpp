#include "rovid_uve/utils/rendering/steps/manager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rovid_uve/utils/rendering/steps/detail/manager_internal.hpp"
#include "rovid_uve/utils/rendering/steps/tree_text.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace rovid_uve {
namespace {

using base::Json;
using Access = detail::StepManagerAccess;

std::vector<std::string> ids(const IdList& list) { return list.to_vector(); }

TEST(StepManagerLimit, NormalisesAnyValue) {
  struct Case {
    Json value;
    long long limit;
  } cases[] = {{200, 200}, {2.9, 2}, {-2.9, -2}, {-3, -3}, {"300", 0}, {nullptr, 0}, {Json::object(), 0}, {true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    StepManager m(c.value);
    EXPECT_EQ(m.max_steps(), c.limit);
    EXPECT_EQ(m.state().max_steps, c.limit);
  }
  EXPECT_EQ(StepManager().max_steps(), 200);
  EXPECT_THROW(StepManager{std::numeric_limits<double>::quiet_NaN()}, base::ValueError);
}

TEST(StepManagerStart, IdsSlotsAndReuse) {
  StepManager m(200, testing::stepping_clock());
  auto first = m.start_or_get({.kind = "tool", .name = "search"});
  EXPECT_EQ(first->step_id, "t::c::tool::search::1");
  EXPECT_EQ(ids(m.order()), std::vector<std::string>{"t::c::tool::search::1"});
  EXPECT_EQ(m.start_or_get({.kind = "tool", .name = "search", .args = {{"q", "x"}}}), first);
  EXPECT_EQ(first->args, Json({{"q", "x"}}));
  // Arguments equal as mappings (other member order, 1 for 1.0) stay as they are.
  m.start_or_get({.kind = "tool", .name = "search", .args = {{"q", "x"}, {"n", 1.0}}});
  m.start_or_get({.kind = "tool", .name = "search", .args = {{"n", 1}, {"q", "x"}}});
  EXPECT_EQ(first->args.dump(), R"({"q":"x","n":1.0})");
  m.start_or_get({.kind = "tool", .name = "search", .args = Json::object()});
  EXPECT_EQ(first->args.dump(), R"({"q":"x","n":1.0})");
  EXPECT_EQ(m.slot_counter().at(StepKey{std::nullopt, std::nullopt, "tool", "search"}), 1);
  m.finish({.kind = "tool", .name = "search", .output = "done", .duration_raw = 0.0025});
  EXPECT_EQ(first->status, "finished");
  EXPECT_EQ(first->output, "done");
  EXPECT_EQ(first->duration_ms, 2);
  EXPECT_EQ(first->duration_source, "provided");
  EXPECT_EQ(m.start_or_get({.kind = "tool", .name = "search"})->step_id, "t::c::tool::search::2");
  auto child = m.start_or_get({.task_id = "task-7", .context_id = "ctx-2", .kind = "tool", .name = "web_search",
                               .parent_id = "nobody"});
  EXPECT_EQ(child->step_id, "task-7::ctx-2::tool::web_search::1");
  EXPECT_EQ(m.get_child_count("nobody"), 1u);
  EXPECT_EQ(m.order().size(), 2u);
}

TEST(StepManagerFinish, FinishesWhatItFinds) {
  StepManager m(200, testing::stepping_clock());
  auto made = m.finish({.kind = "tool", .name = "never_started", .output = 0});
  EXPECT_EQ(made->step_id, "t::c::tool::never_started::1");
  EXPECT_EQ(made->status, "finished");
  EXPECT_EQ(made->duration_source, "monotonic");
  EXPECT_EQ(m.find_running({std::nullopt, std::nullopt, "tool", "never_started"}), nullptr);
  EXPECT_TRUE(Access::last_running(m).empty());
  made->output = "kept";
  EXPECT_EQ(m.finish({.kind = "tool", .name = "never_started", .output = ""}), made);
  EXPECT_EQ(made->output, "kept");
}

TEST(StepTreeWalk, BranchFlagsAndStackOrder) {
  StepManager m;
  m.set_order({"R1", "R2"});
  m.set_children({{"R1", {"A", "B"}}, {"A", {"A1", "A2"}}, {"B", {"B1"}}, {"R2", {"C"}}});
  const std::vector<TreeNode> expected = {
      {"R1", {}},         {"A", {false, false}}, {"A1", {false, false, false}}, {"A2", {false, false, true}},
      {"B", {false, true}}, {"B1", {false, true, true}}, {"R2", {}}, {"C", {true, true}}};
  EXPECT_EQ(m.iter_tree(), expected);
  EXPECT_EQ(Access::iter_all_steps(m), (std::vector<std::string>{"R1", "B", "B1", "A", "A2", "A1", "R2", "C"}));
  EXPECT_EQ(Access::subtree_size(m, "R1"), 6u);
  const auto window = m.prune_for_summary(2);
  EXPECT_EQ(window, (std::vector<TreeNode>{{"R2", {}}, {"C", {true, true}}}));
  EXPECT_EQ(m.prune_for_summary(0).size(), 8u);
  EXPECT_THROW(m.prune_for_summary(-1), StepManagerError);
}

// Child lists that lead back to an ancestor: every walk ends, and a tree
// without loops is walked as before.
TEST(StepTreeWalk, LoopsInChildListsEnd) {
  StepManager m;
  m.set_order({"R"});
  m.set_children({{"R", {"A"}}, {"A", {"B"}}, {"B", {"A", "R", "C"}}});
  const std::vector<TreeNode> expected = {{"R", {}}, {"A", {true, true}}, {"B", {true, true, true}},
                                          {"C", {true, true, true, true}}};
  EXPECT_EQ(m.iter_tree(), expected);
  EXPECT_EQ(Access::iter_all_steps(m), (std::vector<std::string>{"R", "A", "B", "C"}));
  EXPECT_EQ(Access::subtree_size(m, "R"), 6u);
  EXPECT_EQ(Access::collect_subtree_ids(m, "R"), (std::vector<std::string>{"R", "A", "B", "C", "R", "A"}));
}

Json tool_event(const std::string& id, const std::string& status, const Json& prev = nullptr) {
  Json meta = {{"kind", "agent_step"}, {"step_id", id}, {"status", status}, {"tool_info", {{"name", id}}}};
  if (!prev.is_null()) meta["previous_step_ids"] = prev;
  return {{"metadata", meta}};
}

// A step hinted under its own descendant keeps its place instead of being
// cut off in a loop that no walk reaches.
TEST(StepEvents, ParentBelowTheStepIsRefused) {
  StepManager m(0);
  for (Json e : {tool_event("a", "running"), tool_event("b", "running", "a"), tool_event("c", "running", "b"),
                 tool_event("a", "running", Json::array({"c"}))}) {
    m.apply_event(e);
  }
  EXPECT_EQ(ids(m.order()), std::vector<std::string>{"a"});
  EXPECT_FALSE(m.get("a")->parent_id.has_value());
  EXPECT_EQ(m.list_ordered().size(), 3u);
}

TEST(StepEvents, MalformedEventsLeaveTheTreeAlone) {
  StepManager m;
  struct Case {
    Json event;
    std::string message;
  } cases[] = {
      {Json::object(), "Step event missing metadata payload"},
      {{{"metadata", Json::array()}}, "Step event missing metadata payload"},
      {{{"metadata", "text"}}, "Step event missing metadata payload"},
      {{{"metadata", {{"step_id", 7}}}}, "Step event missing step_id"},
      {{{"metadata", {{"step_id", ""}}}}, "Step event missing step_id"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.event.dump());
    EXPECT_THAT([&] { m.apply_event(c.event); },
                ThrowsMessage<base::ValueError>(StrEq(c.message)));
  }
  Json deep = {{"metadata", {{"step_id", "s"}, {"tool_info", {{"args", Json::object()}}}}}};
  Json* node = &deep["metadata"]["tool_info"]["args"];
  for (int i = 0; i < 200; ++i) node = &((*node)["x"] = Json::object());
  EXPECT_THROW(m.apply_event(deep), base::ValueError);
  EXPECT_TRUE(m.by_id().empty());
  EXPECT_EQ(m.state().total_entries(), 0u);
}

TEST(StepEvents, CanonicalIdIsWrittenBack) {
  StepManager m;
  Json e = {{"metadata", {{"step_id", "S1"}, {"tool_info", {{"id", " C1 "}, {"name", "grep"}}}}}};
  auto step = m.apply_event(e);
  EXPECT_EQ(step->step_id, "C1");
  EXPECT_EQ(e["metadata"]["step_id"], "C1");
  EXPECT_FALSE(e["metadata"].contains("_meta_coercion_failed_"));
  EXPECT_EQ(Access::step_aliases(m).at("S1"), "C1");
  EXPECT_EQ(Access::step_aliases(m).at("C1"), "C1");
}

TEST(StepRemoval, RemovesOneStepAndItsEntries) {
  StepManager m;
  auto root = m.start_or_get({.kind = "agent", .name = "lead"});
  auto child = m.start_or_get({.kind = "tool", .name = "x", .parent_id = root->step_id});
  m.remove_step(child->step_id);
  EXPECT_EQ(m.get_child_count(root->step_id), 0u);
  EXPECT_EQ(m.children().count(root->step_id), 0u);
  for (const auto& [key, id] : m.key_index()) EXPECT_NE(id, child->step_id);
  m.remove_step("nobody");
  m.remove_step(root->step_id);
  EXPECT_TRUE(m.order().empty());
  EXPECT_TRUE(m.by_id().empty());
}

TEST(StepPruning, DropsOldestSubtrees) {
  StepManager m(4);
  auto a = m.start_or_get({.kind = "tool", .name = "a"});
  m.start_or_get({.kind = "tool", .name = "a1", .parent_id = a->step_id});
  m.start_or_get({.kind = "tool", .name = "a2", .parent_id = a->step_id});
  auto b = m.start_or_get({.kind = "tool", .name = "b"});
  EXPECT_EQ(m.state().total_entries(), 4u);
  m.start_or_get({.kind = "tool", .name = "b1", .parent_id = b->step_id});
  EXPECT_EQ(ids(m.order()), std::vector<std::string>{b->step_id});
  EXPECT_EQ(m.state().total_entries(), 2u);
  EXPECT_EQ(m.by_id().count(a->step_id), 0u);
}

}  // namespace
}  // namespace rovid_uve
