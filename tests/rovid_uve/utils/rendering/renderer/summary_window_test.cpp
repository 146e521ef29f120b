#include "rovid_uve/utils/rendering/renderer/summary_window.hpp"

#include <gtest/gtest.h>

#include <map>

#include "rovid_uve/utils/rendering/renderer/detail/summary_window_internal.hpp"

namespace rovid_uve {
namespace {

using summary_window_detail::_collect_path_labels;

std::vector<Node> nodes_named(int count) {
  std::vector<Node> nodes;
  for (int i = 0; i < count; ++i) nodes.push_back(Node{"s" + std::to_string(i), {}});
  return nodes;
}

struct Tree {
  std::map<std::string, std::string> labels;
  std::map<std::string, std::string> parents;
  LabelFn label() const {
    return [this](const std::string& id) {
      const auto it = labels.find(id);
      return it == labels.end() ? std::string() : it->second;
    };
  }
  ParentFn parent() const {
    return [this](const std::string& id) -> std::optional<std::string> {
      const auto it = parents.find(id);
      if (it == parents.end()) return std::nullopt;
      return it->second;
    };
  }
};

TEST(SummaryWindow, KeepsEverythingWithoutAWindowOrWhenTheListFits) {
  const Tree tree;
  for (long long window : {0LL, -3LL, 5LL, 9LL}) {
    const ClampedNodes kept = clamp_step_nodes(nodes_named(5), window, tree.label(), tree.parent());
    EXPECT_EQ(kept.nodes, nodes_named(5)) << window;
    EXPECT_FALSE(kept.header) << window;
    EXPECT_FALSE(kept.footer) << window;
  }
  EXPECT_TRUE(clamp_step_nodes({}, 2, tree.label(), tree.parent()).nodes.empty());
}

TEST(SummaryWindow, KeepsTheTailWithBothNotices) {
  Tree tree;
  tree.labels = {{"s1", "B"}, {"root", "A"}, {"s4", "Last"}};
  tree.parents = {{"s1", "root"}};
  const std::vector<Node> all = nodes_named(5);
  ClampedNodes kept = clamp_step_nodes(all, 4, tree.label(), tree.parent());
  EXPECT_EQ(kept.nodes, std::vector<Node>(all.begin() + 1, all.end()));
  ASSERT_TRUE(kept.header && kept.footer);
  EXPECT_EQ(kept.header->plain(), "\u2026 (latest 4 of 5 steps shown; continuing with A / B)");
  EXPECT_EQ(kept.footer->plain(), "1 earlier step hidden. Press Ctrl+T to inspect the full transcript.");
  EXPECT_EQ(kept.header->style(), console::Style::parse("dim"));
  EXPECT_EQ(kept.footer->style(), console::Style::parse("dim"));

  kept = clamp_step_nodes(all, 1, tree.label(), tree.parent());
  EXPECT_EQ(kept.nodes, std::vector<Node>{all.back()});
  EXPECT_EQ(kept.header->plain(), "\u2026 (latest 1 of 5 steps shown; continuing with Last)");
  EXPECT_EQ(kept.footer->plain(), "4 earlier steps hidden. Press Ctrl+T to inspect the full transcript.");

  kept = clamp_step_nodes(all, 3, tree.label(), tree.parent());
  EXPECT_EQ(kept.header->plain(), "\u2026 (latest 3 of 5 steps shown)");
}

TEST(SummaryWindow, PathSkipsEmptyLabelsAndStopsAtCycles) {
  Tree tree;
  tree.labels = {{"a", "A"}, {"c", "C"}};
  tree.parents = {{"a", "b"}, {"b", "c"}};
  EXPECT_EQ(_collect_path_labels("a", tree.label(), tree.parent()), (std::vector<std::string>{"C", "A"}));
  tree.labels = {{"a", "A"}, {"b", "B"}};
  tree.parents = {{"a", "b"}, {"b", "a"}};
  EXPECT_EQ(_collect_path_labels("a", tree.label(), tree.parent()), (std::vector<std::string>{"B", "A"}));
  tree.parents = {{"a", ""}};
  EXPECT_EQ(_collect_path_labels("a", tree.label(), tree.parent()), (std::vector<std::string>{"A"}));
  EXPECT_TRUE(_collect_path_labels("", tree.label(), tree.parent()).empty());
}

}  // namespace
}  // namespace rovid_uve
