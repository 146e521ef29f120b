// Long random streams of events and controller calls (fixed seeds): after
// every call the tree's counts, links, walks and parallel marks agree with
// what the tree holds.
#include <gtest/gtest.h>

#include <random>
#include <unordered_set>

#include "rovid_uve/utils/rendering/steps/detail/manager_internal.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"

namespace rovid_uve {
namespace {

using base::Json;

void check_invariants(const StepManager& m) {
  const StepTreeState& s = m.state();
  std::size_t total = s.root_order().size();
  for (const auto& [parent, list] : s.child_map()) total += list.size();
  ASSERT_EQ(s.total_entries(), total);

  const auto nodes = m.iter_tree();
  ASSERT_LE(nodes.size(), total);
  std::unordered_set<std::string> seen;
  std::vector<std::string> path;
  for (const auto& node : nodes) {
    ASSERT_TRUE(seen.insert(node.step_id).second) << "listed twice: " << node.step_id;
    const std::size_t depth = node.branch_state.size() == 0 ? 0 : node.branch_state.size() - 1;
    path.resize(depth);
    if (const StepPtr step = m.get(node.step_id); step && depth > 0) {
      ASSERT_EQ(step->parent_id, path.back()) << node.step_id;
    }
    path.push_back(node.step_id);
  }
  if (m.max_steps() > 0 && !s.root_order().empty()) {
    ASSERT_LE(total, static_cast<std::size_t>(m.max_steps()));
  }
  // Looking up a key's running step without walking the tree answers what
  // the walk answers (after the key's latest running step, when that one is
  // still unfinished).
  for (const auto& [id, step] : m.by_id()) {
    const StepKey key{step->task_id, step->context_id, step->kind, step->name};
    StepPtr expected;
    const auto& latest = detail::StepManagerAccess::last_running(m);
    if (const auto it = latest.find(key); it != latest.end()) {
      if (StepPtr running = m.get(it->second); running && running->status != "finished") expected = running;
    }
    if (!expected) expected = detail::StepManagerAccess::scan_for(m, key, true);
    ASSERT_EQ(m.find_running(key), expected) << id;
  }
  for (const auto& [key, group] : s.running_by_context()) {
    ASSERT_FALSE(group.ids.empty());
    if (!group.marks_current) continue;
    for (const auto& id : group.ids) {
      const StepPtr step = m.get(id);
      ASSERT_TRUE(step) << id;
      ASSERT_EQ(step->is_parallel, group.mark) << id;
    }
  }
}

class RandomStreams : public ::testing::TestWithParam<std::pair<unsigned, long long>> {};

TEST_P(RandomStreams, KeepTheirInvariants) {
  const auto [seed, limit] = GetParam();
  std::mt19937 random(seed);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  StepManager m(limit, [clock = 0.0]() mutable { return clock += 0.01; });
  const char* statuses[] = {"running", "running", "finished", "failed", "cancelled", "weird"};
  const char* names[] = {"search", "delegate_to_a", "delegate_to_b", "a", "b", "agent_x", "agent_thinking", ""};
  for (int i = 0; i < 3000; ++i) {
    const int action = pick(20);
    if (action == 0) {
      m.remove_step("s" + std::to_string(pick(40)));
    } else if (action == 1) {
      m.start_or_get({.task_id = "t" + std::to_string(pick(3)), .kind = "tool", .name = names[pick(8)],
                      .parent_id = pick(2) ? std::optional<std::string>("s" + std::to_string(pick(40))) : std::nullopt});
    } else if (action == 2) {
      m.finish({.task_id = "t" + std::to_string(pick(3)), .kind = "tool", .name = names[pick(8)], .duration_raw = 0.5});
    } else {
      Json meta = {{"kind", pick(4) ? "agent_step" : "agent_thinking_step"},
                   {"step_id", "s" + std::to_string(pick(40))},
                   {"status", statuses[pick(6)]},
                   {"time", pick(100)}};
      if (pick(3)) meta["agent_name"] = names[pick(8)];
      if (pick(2)) meta["previous_step_ids"] = Json::array({"s" + std::to_string(pick(40))});
      Json tool_info = {{"name", names[pick(8)]}};
      if (pick(3) == 0) tool_info["id"] = "c" + std::to_string(pick(30));
      if (pick(5) == 0) {
        tool_info["tool_calls"] = Json::array();
        for (int c = pick(3) + 1; c > 0; --c) {
          tool_info["tool_calls"].push_back({{"id", "c" + std::to_string(pick(30))}, {"name", names[pick(8)]}});
        }
      }
      meta["tool_info"] = tool_info;
      Json event = {{"task_id", "t" + std::to_string(pick(3))}, {"metadata", meta}};
      if (pick(6) == 0) event["content"] = "went wrong";
      m.apply_event(event);
    }
    ASSERT_NO_FATAL_FAILURE(check_invariants(m)) << "after call " << i;
  }
  for (const auto& node : m.prune_for_summary(5)) EXPECT_FALSE(node.step_id.empty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomStreams,
                         ::testing::Values(std::pair{1u, 0LL}, std::pair{2u, 0LL}, std::pair{3u, 12LL},
                                           std::pair{4u, 5LL}, std::pair{5u, 200LL}, std::pair{6u, 1LL}));

}  // namespace
}  // namespace rovid_uve
