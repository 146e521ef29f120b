#include "rovid_uve/utils/rendering/step_tree_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace rovid_uve {
namespace {

using Ids = std::vector<std::string>;

TEST(StepTreeStateLinks, PrimitivesKeepTheirInvariants) {
  StepTreeState s;
  s.link_root("a");
  s.link_root("b");
  s.link_root("a");
  EXPECT_EQ(s.root_order(), (Ids{"a", "b"}));
  s.unlink_root("zzz");
  s.unlink_root("a");
  EXPECT_EQ(s.root_order(), (Ids{"b"}));

  s.link_child("p", "c1");
  s.link_child("p", "c1");
  s.link_child("p", "c2");
  EXPECT_EQ(*s.child_list("p"), (Ids{"c1", "c2"}));
  s.unlink_child("p", "nobody");
  s.unlink_child("q", "c1");
  EXPECT_EQ(*s.child_list("p"), (Ids{"c1", "c2"}));
  s.unlink_child("p", "c1");
  s.unlink_child("p", "c2");
  EXPECT_EQ(s.child_list("p"), nullptr);
  EXPECT_EQ(s.total_entries(), 1u);

  s.set_child_map({{"empty", {}}});
  s.unlink_child("empty", "x");
  ASSERT_NE(s.child_list("empty"), nullptr);

  s.buffer_child("p", "c1");
  s.buffer_child("p", "c2");
  s.buffer_child("p", "c1");
  EXPECT_EQ(s.pop_buffered_children("p"), (Ids{"c1", "c2"}));
  EXPECT_EQ(s.pop_buffered_children("p"), Ids{});
}

TEST(StepTreeStateLinks, DiscardRunningLeavesNoEmptyGroup) {
  StepTreeState s;
  const ContextKey one{"t", "c"}, two{std::nullopt, std::nullopt}, three{"t", std::nullopt};
  s.add_running(one, "x");
  s.add_running(two, "x");
  s.add_running(two, "y");
  s.add_running(three, "z");
  s.discard_running("x");
  EXPECT_EQ(s.running_by_context().count(one), 0u);
  EXPECT_EQ(s.running_by_context().at(two).ids, (std::unordered_set<std::string>{"y"}));
  EXPECT_EQ(s.running_by_context().at(three).ids, (std::unordered_set<std::string>{"z"}));
}

TEST(StepTreeStateWalk, EmptyAndSingle) {
  StepTreeState s;
  EXPECT_TRUE(s.iter_visible_tree().empty());
  s.link_root("only");
  EXPECT_EQ(s.iter_visible_tree(), (std::vector<TreeNode>{{"only", {}}}));
  s.set_root_order({"only", "only"});
  s.link_child("only", "kid");
  EXPECT_EQ(s.iter_visible_tree(), (std::vector<TreeNode>{
                                       {"only", {}}, {"kid", {false, true}}, {"only", {}}, {"kid", {true, true}}}));
}

// The list against a plain vector under a long run of mixed operations,
// across the size where it starts hashing and sweeping out holes.
TEST(IdListModel, MatchesAPlainVector) {
  std::mt19937 random(7);
  IdList list;
  Ids model;
  for (int step = 0; step < 20000; ++step) {
    const std::string id = "id" + std::to_string(random() % 60);
    switch (random() % 4) {
      case 0:
        list.push_back(id);
        model.push_back(id);
        break;
      case 1: {
        const bool added = list.push_back_unique(id);
        const bool absent = std::find(model.begin(), model.end(), id) == model.end();
        EXPECT_EQ(added, absent);
        if (absent) model.push_back(id);
        break;
      }
      default: {
        const auto it = std::find(model.begin(), model.end(), id);
        EXPECT_EQ(list.remove_first(id), it != model.end());
        if (it != model.end()) model.erase(it);
      }
    }
    ASSERT_EQ(list.size(), model.size());
    if (!model.empty()) {
      ASSERT_EQ(list.front(), model.front());
      ASSERT_EQ(list.back(), model.back());
    }
    if (step % 97 == 0) {
      ASSERT_EQ(list.to_vector(), model);
    }
  }
  EXPECT_EQ(IdList(list).to_vector(), model);
}

}  // namespace
}  // namespace rovid_uve
