// The manager's private tables and steps, reached by the tests.
//
// Internal to the SDK: only the tests include this header.
#pragma once

#include "rovid_uve/utils/rendering/steps/manager.hpp"

namespace rovid_uve::detail {

struct StepManagerAccess {
  static const auto& last_running(const StepManager& m) { return m.last_running_; }
  static const auto& step_aliases(const StepManager& m) { return m.step_aliases_; }
  static const auto& scope_anchors(const StepManager& m) { return m.scope_anchors_; }
  static const auto& step_scope_map(const StepManager& m) { return m.step_scope_map_; }
  static std::vector<std::string> iter_all_steps(const StepManager& m) { return m.iter_all_steps(); }
  // The full walk, newest first, that find_running answers without.
  static StepPtr scan_for(const StepManager& m, const StepKey& key, bool unfinished_only) {
    return m.scan_for(key, unfinished_only);
  }
  static std::size_t subtree_size(const StepManager& m, const std::string& id) { return m.get_subtree_size(id); }
  static std::vector<std::string> collect_subtree_ids(StepManager& m, const std::string& id) {
    return m.collect_subtree_ids(id);
  }
  static std::string canonicalize(StepManager& m, const std::string& id, const base::Json& tool_info) {
    return m.canonicalize_step_id(id, tool_info);
  }
  static void register_anchor(StepManager& m, const std::string& key, const std::string& id) {
    m.register_scope_anchor(key, id);
  }
  static void release_anchor(StepManager& m, const std::string& id) { m.release_scope_anchor(id); }
  static std::optional<std::string> coerce_parent_id(const StepManager& m, const base::Json& value) {
    return m.coerce_parent_id(value);
  }
};

}  // namespace rovid_uve::detail
