// Test support: replaying stored step events into a manager and writing the
// visible tree as indented text, one step per line.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "base/errors.hpp"
#include "base/json.hpp"
#include "rovid_uve/utils/rendering/steps.hpp"

namespace rovid_uve::testing {

// A clock that moves on by an eighth of a second at every reading.
inline MonotonicClock stepping_clock() {
  auto now = std::make_shared<double>(0.0);
  return [now] { return *now += 0.125; };
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Applies every line; malformed events are skipped and counted.
inline int replay_lines(StepManager& manager, const std::string& jsonl) {
  std::istringstream lines(jsonl);
  std::string line;
  int skipped = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    base::Json event = base::loads(line);
    try {
      manager.apply_event(event);
    } catch (const base::ValueError&) {
      ++skipped;
    }
  }
  return skipped;
}

// "<connectors><label> [<id>] <kind>/<status>" and what else the step holds.
inline std::string tree_text(const StepManager& manager) {
  std::string out;
  for (const auto& node : manager.iter_tree()) {
    out += build_connector_prefix(node.branch_state);
    const StepPtr step = manager.get(node.step_id);
    if (!step) {
      out += "? [" + node.step_id + "]\n";
      continue;
    }
    const StepPresentation view = format_step(*step);
    out += view.title + " [" + step->step_id + "] " + step->kind + "/" + step->status;
    if (view.glyph) out += " " + *view.glyph;
    if (step->duration_ms) out += " " + std::to_string(*step->duration_ms) + "ms(" + step->duration_source.value_or("?") + ")";
    if (step->is_parallel) out += " parallel";
    if (step->branch_failed) out += " branch-failed";
    if (view.failure_reason) out += " reason=\"" + *view.failure_reason + "\"";
    if (view.args_text) out += " args=" + *view.args_text;
    out += "\n";
  }
  return out;
}

}  // namespace rovid_uve::testing
