// The steps of StepManager::apply_event: parsing, identity, parents,
// status, timing, scopes, parallel marks and the running index.
#include "rovid_uve/utils/rendering/steps/event_processor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/utils/rendering/detail/timing_internal.hpp"
#include "rovid_uve/utils/rendering/steps/detail/event_processor_internal.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"
#include "rovid_uve/utils/rendering/timing.hpp"

namespace rovid_uve {

// ---- StepManager: event application ------------------------------------

namespace {

base::logging::Logger& logger() {
  static auto& log = base::logging::get_logger(kStepEventLogger);
  return log;
}

constexpr std::string_view kMissingMetadata = "Step event missing metadata payload";
constexpr std::string_view kMissingStepId = "Step event missing step_id";

constexpr std::string_view kTooDeep = "Step event nested too deeply";
// Deeper events are refused before anything is copied or changed.
constexpr std::size_t kMaxEventDepth = 128;

// Whether the value nests lists and objects deeper than the bound; walks
// with its own stack, never by recursion.
bool nested_deeper_than(const base::Json& value, std::size_t bound) {
  thread_local std::vector<std::pair<const base::Json*, std::size_t>> stack;
  stack.clear();
  stack.push_back({&value, 0});
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node->is_structured()) continue;
    if (depth >= bound) return true;
    for (const auto& child : *node) {
      if (child.is_structured()) stack.push_back({&child, depth + 1});
    }
  }
  return false;
}

bool has_text(const std::optional<std::string>& value) { return value && !value->empty(); }

bool is_terminal(std::string_view status) { return status == "stopped" || status == "finished" || status == "failed"; }

}  // namespace

using steps_detail::member;

struct StepManager::Payload {
  base::Json* metadata;
  std::string step_id;
};

StepPtr StepManager::apply_event(base::Json& event) { return apply_events(event, /*owned=*/false); }

StepPtr StepManager::apply_event(base::Json&& event) { return apply_events(event, /*owned=*/true); }

StepPtr StepManager::apply_events(base::Json& event, bool owned) {
  if (nested_deeper_than(event, kMaxEventDepth)) throw base::ValueError(std::string(kTooDeep));
  auto clones = steps_detail::_split_multi_tool_event(event);
  if (clones.empty()) return apply_single_event(event, owned);
  StepPtr last;
  for (auto& clone : clones) last = apply_single_event(clone, /*owned=*/true);
  return last;
}

StepManager::Payload StepManager::parse_event_payload(base::Json& event) {
  // Only JSON objects are mappings here, so metadata is either taken as it
  // is or refused; the coercion flag is always written as false.
  if (!event.is_object()) throw base::ValueError(std::string(kMissingMetadata));
  const auto it = event.find("metadata");
  if (it == event.end() || steps_detail::is_empty(*it) || !it->is_object()) {
    throw base::ValueError(std::string(kMissingMetadata));
  }
  base::Json& metadata = *it;
  const base::Json& raw_step_id = member(metadata, "step_id");
  if (!raw_step_id.is_string() || raw_step_id.get_ref<const std::string&>().empty()) {
    // A refused event keeps the flag that parsing writes first.
    metadata[std::string(COERCION_FAILED_KEY)] = false;
    throw base::ValueError(std::string(kMissingStepId));
  }
  // The flag is written as false and removed again before any later step
  // reads the metadata: an accepted event ends up without the entry, which
  // is all that is done here.
  if (const auto flag = metadata.find(COERCION_FAILED_KEY); flag != metadata.end()) metadata.erase(flag);
  const std::string step_id = raw_step_id.get<std::string>();
  std::string canonical = canonicalize_step_id(step_id, steps_detail::tool_info_of(metadata));
  metadata["step_id"] = canonical;
  return {&metadata, std::move(canonical)};
}

StepPtr StepManager::apply_single_event(base::Json& event, bool owned) {
  Payload payload = parse_event_payload(event);
  base::Json& metadata = *payload.metadata;
  // Metadata is always a JSON object taken as it is, never a field-by-field
  // fallback copy, so the step keeps a copy of all of it.
  constexpr bool metadata_failed = false;
  const base::Json& tool_info = steps_detail::tool_info_of(metadata);
  const base::Json& args = steps_detail::_resolve_tool_args(tool_info);
  const std::string tool_name = steps_detail::_resolve_tool_name(tool_info, metadata, payload.step_id);
  const std::string kind = steps_detail::_derive_step_kind(tool_name, metadata);
  const auto parent_hint = coerce_parent_id(member(metadata, "previous_step_ids"));
  StepPtr step = get_or_create_step(payload.step_id, kind, tool_name, event, metadata, args);
  const auto parent_id = determine_parent_id(*step, metadata, parent_hint);
  link_step(*step, parent_id);
  state_.retained_ids.insert(step->step_id);
  // A per-call event is the manager's own: its metadata moves into the step
  // once the last stage has read it. A caller's event is copied.
  if (metadata_failed) {
    step->metadata = base::Json::object();
  } else if (!owned) {
    step->metadata = metadata;
  }
  flush_buffered_children(step->step_id);
  apply_pending_branch_flags(step->step_id);
  std::string status = steps_detail::_normalise_status(member(metadata, "status"), member(event, "status"),
                                                       member(event, "task_state"));
  status = apply_failure_state(*step, status, event);
  const auto server_time = coerce_server_time(member(metadata, "time"));
  steps_detail::_update_server_timestamps(*step, server_time, status);
  apply_duration(*step, status, tool_info, args, server_time);
  update_scope_bindings(*step, metadata, tool_name, status);
  update_parallel_tracking(*step);
  update_running_index(*step);
  if (owned && !metadata_failed) step->metadata = std::move(metadata);
  prune_steps();
  return step;
}

StepPtr StepManager::get_or_create_step(const std::string& step_id, const std::string& kind,
                                        const std::string& tool_name, const base::Json& event,
                                        const base::Json& metadata, const base::Json& args) {
  using steps_detail::_coalesce_metadata_value;
  using steps_detail::identity_text;
  if (StepPtr step = get(step_id)) {
    if (step->kind.empty()) step->kind = kind;
    if (!tool_name.empty()) step->name = tool_name;
    if (!args.empty()) step->args = args;
    const base::Json task_fallback = step->task_id ? base::Json(*step->task_id) : base::Json(nullptr);
    const base::Json context_fallback = step->context_id ? base::Json(*step->context_id) : base::Json(nullptr);
    step->task_id = identity_text(_coalesce_metadata_value("task_id", event, metadata, task_fallback));
    step->context_id = identity_text(_coalesce_metadata_value("context_id", event, metadata, context_fallback));
    index_identity(*step);
    return step;
  }
  auto step = std::make_shared<Step>(Step{
      .step_id = step_id,
      .kind = kind,
      .name = tool_name.empty() ? step_id : tool_name,
      .args = args.empty() ? base::Json::object() : args,
      .task_id = identity_text(_coalesce_metadata_value("task_id", event, metadata)),
      .context_id = identity_text(_coalesce_metadata_value("context_id", event, metadata)),
      .started_at = now(),
  });
  store_step(step);
  state_.retained_ids.insert(step_id);
  return step;
}

// ---- identity ----------------------------------------------------------

std::string StepManager::canonicalize_step_id(const std::string& step_id, const base::Json& tool_info) {
  if (auto known = lookup_alias(step_id)) return *known;
  const auto candidates = steps_detail::_collect_instance_ids(tool_info);
  if (auto existing = find_existing_candidate_alias(candidates)) {
    step_aliases_[step_id] = *existing;
    return *existing;
  }
  return register_new_alias(step_id, candidates);
}

std::optional<std::string> StepManager::lookup_alias(const std::string& step_id) const {
  const auto it = step_aliases_.find(step_id);
  if (it == step_aliases_.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

std::optional<std::string> StepManager::find_existing_candidate_alias(const std::vector<std::string>& candidates) const {
  for (const auto& candidate : candidates) {
    if (auto known = lookup_alias(candidate)) return known;
  }
  return std::nullopt;
}

std::string StepManager::register_new_alias(const std::string& step_id, const std::vector<std::string>& candidates) {
  if (candidates.empty()) {
    step_aliases_.try_emplace(step_id, step_id);
    return step_id;
  }
  const std::string canonical = candidates.size() == 1 ? candidates.front() : step_id;
  step_aliases_[step_id] = canonical;
  for (const auto& candidate : candidates) step_aliases_.try_emplace(candidate, canonical);
  return canonical;
}

// ---- parents -----------------------------------------------------------

std::string StepManager::canonical_parent_id(const std::string& value) const {
  const auto it = step_aliases_.find(value);
  return it == step_aliases_.end() ? value : it->second;
}

std::optional<std::string> StepManager::coerce_parent_id(const base::Json& value) const {
  if (value.is_array()) {
    for (const auto& entry : value) {
      if (entry.is_string() && !base::pytext::is_blank(entry.get_ref<const std::string&>())) {
        return canonical_parent_id(entry.get<std::string>());
      }
    }
    return std::nullopt;
  }
  if (value.is_string() && !base::pytext::is_blank(value.get_ref<const std::string&>())) {
    return canonical_parent_id(value.get<std::string>());
  }
  return std::nullopt;
}

std::optional<std::string> StepManager::lookup_scope_parent(const base::Json& metadata, const Step& step) const {
  const base::Json& agent_name = member(metadata, "agent_name");
  if (!agent_name.is_string()) return std::nullopt;
  const auto scope_key = base::pytext::strip_view(agent_name.get_ref<const std::string&>());
  if (scope_key.empty()) return std::nullopt;
  const auto it = scope_anchors_.find(std::string(scope_key));
  if (it == scope_anchors_.end() || it->second.empty()) return std::nullopt;
  const std::string& anchor = it->second.back();
  if (anchor == step.step_id) return std::nullopt;
  return anchor;
}

std::optional<std::string> StepManager::determine_parent_id(const Step& step, const base::Json& metadata,
                                                            const std::optional<std::string>& parent_hint) const {
  auto candidate = lookup_scope_parent(metadata, step);
  if (!candidate) candidate = parent_hint;
  if (candidate && *candidate == step.step_id) {
    logger().debug("Step %s cannot parent itself; dropping parent hint", *candidate);
    return std::nullopt;
  }
  return candidate;
}

std::optional<std::string> StepManager::sanitize_parent_reference(const Step& step,
                                                                  const std::optional<std::string>& parent_id) const {
  if (!parent_id || *parent_id != step.step_id) return parent_id;
  logger().debug("Ignoring self-referential parent_id %s for step %s", *parent_id, step.step_id);
  return step.parent_id;
}

bool StepManager::would_close_loop(const std::string& step_id, const std::string& parent_id) const {
  // Only a step with children of its own can have the parent below it.
  if (parent_id == step_id) return true;
  if (!state_.child_list(step_id)) return false;
  std::unordered_set<std::string_view> seen;
  const std::string* current = &parent_id;
  while (true) {
    if (*current == step_id) return true;
    if (!seen.insert(*current).second) return false;
    const auto it = state_.step_index.find(*current);
    if (it == state_.step_index.end() || !has_text(it->second->parent_id)) return false;
    current = &*it->second->parent_id;
  }
}

bool StepManager::ensure_existing_link(const Step& step, const std::optional<std::string>& parent_id) {
  if (parent_id != step.parent_id) return false;
  if (!parent_id) {
    state_.link_root(step.step_id);
    return true;
  }
  if (state_.step_index.count(*parent_id)) {
    state_.link_child(*parent_id, step.step_id);
    return true;
  }
  return false;
}

void StepManager::detach_from_current_parent(const Step& step) {
  if (has_text(step.parent_id)) {
    state_.unlink_child(*step.parent_id, step.step_id);
  } else {
    state_.unlink_root(step.step_id);
  }
}

void StepManager::attach_to_parent(Step& step, const std::optional<std::string>& parent_id) {
  if (!has_text(parent_id)) {
    step.parent_id.reset();
    state_.link_root(step.step_id);
  } else if (!state_.step_index.count(*parent_id)) {
    state_.buffer_child(*parent_id, step.step_id);
    step.parent_id.reset();
  } else {
    step.parent_id = parent_id;
    state_.link_child(*parent_id, step.step_id);
    state_.unlink_root(step.step_id);
  }
}

void StepManager::link_step(Step& step, std::optional<std::string> parent_id) {
  parent_id = sanitize_parent_reference(step, parent_id);
  if (has_text(parent_id) && parent_id != step.parent_id && would_close_loop(step.step_id, *parent_id)) {
    // The parent hangs below the step: taking it would cut the step and its
    // subtree off the tree in a loop. The step keeps its place.
    logger().debug("Ignoring parent_id %s for step %s: it lies below the step", *parent_id, step.step_id);
    parent_id = step.parent_id;
  }
  if (ensure_existing_link(step, parent_id)) return;
  detach_from_current_parent(step);
  attach_to_parent(step, parent_id);
}

void StepManager::flush_buffered_children(const std::string& parent_id) {
  for (const auto& child_id : state_.pop_buffered_children(parent_id)) {
    StepPtr child = get(child_id);
    if (!child) continue;
    if (would_close_loop(child_id, parent_id)) {
      logger().debug("Ignoring parent_id %s for step %s: it lies below the step", parent_id, child_id);
      continue;
    }
    // A child placed elsewhere while it waited leaves that place first, as
    // linking does, so it is never listed under two parents.
    if (child->parent_id != parent_id) detach_from_current_parent(*child);
    child->parent_id = parent_id;
    state_.link_child(parent_id, child_id);
    state_.unlink_root(child_id);
  }
}

void StepManager::apply_pending_branch_flags(const std::string& step_id) {
  if (state_.pending_branch_failures.erase(step_id) == 0) return;
  if (StepPtr step = get(step_id)) step->branch_failed = true;
}

void StepManager::set_branch_warning(const std::optional<std::string>& parent_id) {
  if (!has_text(parent_id)) return;
  if (StepPtr parent = get(*parent_id)) {
    parent->branch_failed = true;
  } else {
    state_.pending_branch_failures.insert(*parent_id);
  }
}

// ---- status ------------------------------------------------------------

std::string StepManager::apply_failure_state(Step& step, const std::string& status, const base::Json& event) {
  const auto reason =
      steps_detail::_extract_failure_reason(status, member(event, "task_state"), member(event, "content"));
  if (!reason) {
    step.status = status;
    return status;
  }
  step.failure_reason = reason;
  const std::string final_status = status == "stopped" || status == "failed" ? status : "failed";
  set_branch_warning(step.parent_id);
  step.status = final_status;
  return final_status;
}

void StepManager::update_running_index(const Step& step) {
  StepKey key{step.task_id, step.context_id, step.kind, step.name};
  if (step.status == "finished") {
    // A finished step answers no search for a running one: it leaves the
    // key's list now, so that the list holds the steps still open instead
    // of every step the key ever had.
    if (const auto listed = maybe_unfinished_.find(key); listed != maybe_unfinished_.end()) {
      listed->second.erase(step.step_id);
    }
    if (const auto it = last_running_.find(key); it != last_running_.end() && it->second == step.step_id) {
      last_running_.erase(it);
    }
    return;
  }
  note_maybe_unfinished(step, key);
  last_running_[std::move(key)] = step.step_id;
}

// ---- timing ------------------------------------------------------------

void StepManager::apply_duration(Step& step, const std::string& status, const base::Json& tool_info,
                                 const base::Json& args, std::optional<double> server_time) {
  if (auto [millis, source] = steps_detail::_resolve_duration_from_event(tool_info, args); millis) {
    step.duration_ms = millis;
    step.duration_source = std::move(source);
    return;
  }
  if (status == "running" || step.duration_ms) return;
  if (const auto millis = steps_detail::_calculate_server_duration(step, server_time)) {
    step.duration_ms = millis;
    step.duration_source = "timeline";
    return;
  }
  step.duration_ms = timing_detail::elapsed_milliseconds(now(), step.started_at);
  if (!has_text(step.duration_source)) step.duration_source = "monotonic";
}

// ---- scopes and parallel calls -----------------------------------------

void StepManager::register_scope_anchor(const std::string& scope_key, const std::string& step_id) {
  std::string key = base::pytext::strip(scope_key);
  scope_anchors_[key].push_back_unique(step_id);
  step_scope_map_[step_id] = std::move(key);
}

void StepManager::release_scope_anchor(const std::string& step_id) {
  const auto mapped = step_scope_map_.find(step_id);
  if (mapped == step_scope_map_.end() || mapped->second.empty()) return;
  const std::string root = root_agent_id_ ? base::pytext::strip(*root_agent_id_) : std::string();
  if (mapped->second == root) return;
  if (const auto stack = scope_anchors_.find(mapped->second); stack != scope_anchors_.end() && !stack->second.empty()) {
    stack->second.remove_first(step_id);
    if (stack->second.empty()) scope_anchors_.erase(stack);
  }
  step_scope_map_.erase(mapped);
}

void StepManager::update_scope_bindings(const Step& step, const base::Json& metadata, const std::string& tool_name,
                                        const std::string& status) {
  if (step.kind == "agent") {
    const base::Json& agent_name = member(metadata, "agent_name");
    if (agent_name.is_string() && !base::pytext::is_blank(agent_name.get_ref<const std::string&>())) {
      register_scope_anchor(agent_name.get<std::string>(), step.step_id);
      return;
    }
  } else if (step.kind == "delegate") {
    const auto slug = steps_detail::_derive_delegate_slug(base::Json(tool_name));
    if (!slug) return;
    if (status == "running" || !step_scope_map_.count(step.step_id)) {
      register_scope_anchor(*slug, step.step_id);
    } else if (is_terminal(status)) {
      release_scope_anchor(step.step_id);
    }
    return;
  }
  if (is_terminal(status)) release_scope_anchor(step.step_id);
}

void StepManager::set_parallel(Step& step, bool value, const ContextKey& current) {
  step.is_parallel = value;
  const auto* keys = state_.running_keys_of(step.step_id);
  if (!keys) return;
  for (const auto& key : *keys) {
    if (key == current) continue;
    if (RunningGroup* group = state_.running_group(key); group && group->marks_current && group->mark != value) {
      group->marks_current = false;
    }
  }
}

void StepManager::update_parallel_tracking(Step& step) {
  if (step.kind != "tool") {
    step.is_parallel = false;
    return;
  }
  const ContextKey key{step.task_id, step.context_id};
  if (step.status == "running") {
    state_.add_running(key, step.step_id);
  } else if (RunningGroup* group = state_.running_group(key); group && !group->ids.empty()) {
    state_.remove_running(key, step.step_id);
    set_parallel(step, false, key);
  }
  RunningGroup* group = state_.running_group(key);
  if (!group || group->ids.empty()) {
    state_.drop_running_group(key);
    set_parallel(step, false, key);
    return;
  }
  // Every member carries the group's mark; when the mark stands and no
  // member was re-marked elsewhere, only this step needs it.
  const bool mark = group->ids.size() >= 2;
  if (group->marks_current && group->mark == mark) {
    if (group->ids.count(step.step_id)) set_parallel(step, mark, key);
    return;
  }
  for (const auto& id : group->ids) {
    if (StepPtr member_step = get(id)) set_parallel(*member_step, mark, key);
  }
  group->mark = mark;
  group->marks_current = true;
}

}  // namespace rovid_uve
