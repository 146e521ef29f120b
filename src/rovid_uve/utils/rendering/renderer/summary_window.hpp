// The summary window over a long step list: only the latest steps are kept,
// with a dim notice above them that says how many are shown out of how many
// and names the ancestry of the first step still shown, and a dim notice
// below them that counts the hidden steps and names the key that shows the
// full transcript. It knows nothing of the step tree: it sees a node list in
// display order and two lookups.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/text.hpp"
#include "rovid_uve/utils/rendering/step_tree_state.hpp"

namespace rovid_uve {

// A step id and its branch state, as the depth-first walk yields them.
using Node = TreeNode;
// Step id -> its display label ("" when it has none).
using LabelFn = std::function<std::string(const std::string&)>;
// Step id -> its parent's id, none at the top of the tree.
using ParentFn = std::function<std::optional<std::string>(const std::string&)>;

struct ClampedNodes {
  std::vector<Node> nodes;
  std::optional<console::Text> header;
  std::optional<console::Text> footer;
};

// The last `window` nodes with both notices, or every node with neither when
// the window is 0 or less or the list fits.
ClampedNodes clamp_step_nodes(std::vector<Node> nodes, long long window, const LabelFn& get_label,
                              const ParentFn& get_parent);

}  // namespace rovid_uve
