// The notices of the summary window and the ancestry walk behind them.
#pragma once

#include <string>
#include <vector>

#include "rovid_uve/utils/rendering/renderer/summary_window.hpp"

namespace rovid_uve::summary_window_detail {

// "… (latest W of T steps shown; continuing with A / B)" in "dim".
console::Text _build_header(const std::string& step_id, long long window, long long total,
                            const LabelFn& get_label, const ParentFn& get_parent);

// "N earlier step(s) hidden. Press Ctrl+T to inspect the full transcript."
console::Text _build_footer(long long hidden_count);

// The non-empty labels from the top-most ancestor reached down to the step;
// an id met a second time ends the walk.
std::vector<std::string> _collect_path_labels(const std::string& step_id, const LabelFn& get_label,
                                              const ParentFn& get_parent);

}  // namespace rovid_uve::summary_window_detail
