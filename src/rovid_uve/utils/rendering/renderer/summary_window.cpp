#include "rovid_uve/utils/rendering/renderer/summary_window.hpp"

#include <algorithm>
#include <unordered_set>

#include "rovid_uve/utils/rendering/renderer/detail/summary_window_internal.hpp"

namespace rovid_uve {

namespace summary_window_detail {

std::vector<std::string> _collect_path_labels(const std::string& step_id, const LabelFn& get_label,
                                              const ParentFn& get_parent) {
  std::vector<std::string> labels;
  std::unordered_set<std::string> seen;
  std::string current = step_id;
  while (!current.empty() && !seen.contains(current)) {
    seen.insert(current);
    std::string label = get_label(current);
    if (!label.empty()) labels.push_back(std::move(label));
    const std::optional<std::string> parent = get_parent(current);
    if (!parent || parent->empty()) break;
    current = *parent;
  }
  std::reverse(labels.begin(), labels.end());
  return labels;
}

console::Text _build_header(const std::string& step_id, long long window, long long total,
                            const LabelFn& get_label, const ParentFn& get_parent) {
  std::string text = "\u2026 (latest " + std::to_string(window) + " of " + std::to_string(total) + " steps shown";
  const std::vector<std::string> path = _collect_path_labels(step_id, get_label, get_parent);
  if (!path.empty()) {
    text += "; continuing with ";
    for (std::size_t i = 0; i < path.size(); ++i) text += (i ? " / " : "") + path[i];
  }
  text += ")";
  return console::Text(std::move(text), "dim");
}

console::Text _build_footer(long long hidden_count) {
  const char* noun = hidden_count == 1 ? "step" : "steps";
  return console::Text(std::to_string(hidden_count) + " earlier " + noun +
                           " hidden. Press Ctrl+T to inspect the full transcript.",
                       "dim");
}

}  // namespace summary_window_detail

ClampedNodes clamp_step_nodes(std::vector<Node> nodes, long long window, const LabelFn& get_label,
                              const ParentFn& get_parent) {
  const auto total = static_cast<long long>(nodes.size());
  if (window <= 0 || total <= window) return {std::move(nodes), std::nullopt, std::nullopt};
  const long long start_index = total - window;
  ClampedNodes result;
  result.header = summary_window_detail::_build_header(nodes[static_cast<std::size_t>(start_index)].step_id, window,
                                                       total, get_label, get_parent);
  result.footer = summary_window_detail::_build_footer(total - window);
  result.nodes.assign(std::make_move_iterator(nodes.begin() + start_index), std::make_move_iterator(nodes.end()));
  return result;
}

}  // namespace rovid_uve
