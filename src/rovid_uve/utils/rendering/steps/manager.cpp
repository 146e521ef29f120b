#include "rovid_uve/utils/rendering/steps/manager.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_set>

#include "base/pytext.hpp"
#include "rovid_uve/utils/rendering/steps/detail/event_processor_internal.hpp"

namespace rovid_uve {

namespace {

std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

std::size_t hash_optional(const std::optional<std::string>& value) {
  return value ? std::hash<std::string>()(*value) : 0x51ed270bU;
}

StepKey key_of(const Step& step) { return {step.task_id, step.context_id, step.kind, step.name}; }

long long normalise_limit(const base::Json& value) {
  constexpr auto kMax = std::numeric_limits<long long>::max();
  constexpr auto kMin = std::numeric_limits<long long>::min();
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_unsigned()) {
    const auto n = value.get<unsigned long long>();
    return n > static_cast<unsigned long long>(kMax) ? kMax : static_cast<long long>(n);
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isnan(d)) throw base::ValueError("cannot convert float NaN to integer");
    if (std::isinf(d)) throw base::ValueError("cannot convert float infinity to integer");
    const double t = std::trunc(d);
    if (t >= 9223372036854775808.0) return kMax;
    if (t < -9223372036854775808.0) return kMin;
    return static_cast<long long>(t);
  }
  return 0;
}

bool has_text(const std::optional<std::string>& value) { return value && !value->empty(); }

// Equality of argument values as mappings have it: members in any order,
// numbers and booleans by their numeric value. Past the depth bound values
// count as different (the newer arguments then simply replace the older).
bool same_value(const base::Json& a, const base::Json& b, int depth = 0) {
  if (depth > 128) return false;
  const bool a_number = a.is_number() || a.is_boolean();
  const bool b_number = b.is_number() || b.is_boolean();
  if (a_number || b_number) {
    if (!a_number || !b_number) return false;
    if (a.is_number_float() || b.is_number_float()) {
      const auto as_double = [](const base::Json& v) {
        return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>();
      };
      return as_double(a) == as_double(b);
    }
    const auto as_int = [](const base::Json& v) -> std::pair<bool, std::uint64_t> {
      if (v.is_boolean()) return {false, v.get<bool>() ? 1U : 0U};
      if (v.is_number_unsigned()) return {false, v.get<std::uint64_t>()};
      const auto n = v.get<std::int64_t>();
      return {n < 0, n < 0 ? static_cast<std::uint64_t>(-(n + 1)) + 1 : static_cast<std::uint64_t>(n)};
    };
    return as_int(a) == as_int(b);
  }
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !same_value(*it, *other, depth + 1)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_value(a[i], b[i], depth + 1)) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace

std::size_t StepKeyHash::operator()(const StepKey& key) const noexcept {
  const std::hash<std::string> h;
  std::size_t seed = hash_optional(key.task_id);
  seed = mix(seed, hash_optional(key.context_id));
  seed = mix(seed, h(key.kind));
  return mix(seed, h(key.name));
}

std::size_t SlotKeyHash::operator()(const SlotKey& key) const noexcept {
  return mix(StepKeyHash()(key.key), std::hash<std::int64_t>()(key.slot));
}

StepManager::StepManager(const base::Json& max_steps, MonotonicClock clock)
    : state_(normalise_limit(max_steps)), max_steps_(state_.max_steps), clock_(std::move(clock)) {}

double StepManager::now() const { return clock_ ? clock_() : monotonic_now(); }

StepPtr StepManager::get(const std::string& step_id) const {
  const auto it = state_.step_index.find(step_id);
  return it == state_.step_index.end() ? nullptr : it->second;
}

// ---- identity index ----------------------------------------------------

void StepManager::index_identity(const Step& step) {
  if (const auto known = identity_of_.find(step.step_id); known != identity_of_.end()) {
    const StepKey& key = known->second;
    if (key.task_id == step.task_id && key.context_id == step.context_id && key.kind == step.kind &&
        key.name == step.name) {
      return;
    }
  }
  StepKey key = key_of(step);
  auto [it, inserted] = identity_of_.try_emplace(step.step_id, key);
  if (!inserted) {
    if (auto count = identity_count_.find(it->second); count != identity_count_.end() && --count->second == 0) {
      identity_count_.erase(count);
    }
    if (auto listed = maybe_unfinished_.find(it->second); listed != maybe_unfinished_.end()) {
      listed->second.erase(step.step_id);
      if (listed->second.empty()) maybe_unfinished_.erase(listed);
    }
    it->second = key;
  }
  note_maybe_unfinished(step, key);
  ++identity_count_[std::move(key)];
}

void StepManager::note_maybe_unfinished(const Step& step, const StepKey& key) {
  if (step.status == "finished") return;
  auto listed = maybe_unfinished_.find(key);
  if (listed == maybe_unfinished_.end()) listed = maybe_unfinished_.try_emplace(key).first;
  listed->second.insert(step.step_id);
}

void StepManager::unindex_identity(const std::string& step_id) {
  const auto it = identity_of_.find(step_id);
  if (it == identity_of_.end()) return;
  if (auto count = identity_count_.find(it->second); count != identity_count_.end() && --count->second == 0) {
    identity_count_.erase(count);
  }
  if (auto listed = maybe_unfinished_.find(it->second); listed != maybe_unfinished_.end()) {
    listed->second.erase(step_id);
    if (listed->second.empty()) maybe_unfinished_.erase(listed);
  }
  identity_of_.erase(it);
}

StepPtr StepManager::store_step(StepPtr step) {
  state_.step_index[step->step_id] = step;
  index_identity(*step);
  return step;
}

// ---- controller steps --------------------------------------------------

void StepManager::set_root_agent(const std::optional<std::string>& agent_id) {
  if (!agent_id) return;
  const auto trimmed = base::pytext::strip_view(*agent_id);
  if (!trimmed.empty()) root_agent_id_ = std::string(trimmed);
}

std::int64_t StepManager::alloc_slot(const StepKey& key) { return ++slot_counter_[key]; }

std::string StepManager::make_id(const StepKey& key, std::int64_t slot) {
  std::string id = has_text(key.task_id) ? *key.task_id : "t";
  id += "::";
  id += has_text(key.context_id) ? *key.context_id : "c";
  id += "::";
  id += key.kind;
  id += "::";
  id += key.name;
  id += "::";
  id += std::to_string(slot);
  return id;
}

StepPtr StepManager::start_or_get(const StartStep& request) {
  const StepKey key{request.task_id, request.context_id, request.kind, request.name};
  const bool usable_args = request.args.is_object() && !request.args.empty();
  if (StepPtr existing = find_running(key)) {
    if (usable_args && !same_value(request.args, existing->args)) existing->args = request.args;
    return existing;
  }
  const std::int64_t slot = alloc_slot(key);
  std::string step_id = make_id(key, slot);
  auto step = std::make_shared<Step>(Step{
      .step_id = step_id,
      .kind = request.kind,
      .name = request.name,
      .args = usable_args ? request.args : base::Json::object(),
      .parent_id = request.parent_id,
      .task_id = request.task_id,
      .context_id = request.context_id,
      .started_at = now(),
  });
  store_step(step);
  if (has_text(request.parent_id)) {
    state_.append_child(*request.parent_id, step_id);
  } else {
    state_.append_root(step_id);
  }
  key_index_[SlotKey{key, slot}] = step_id;
  state_.retained_ids.insert(step_id);
  prune_steps();
  last_running_[key] = step_id;
  return step;
}

std::vector<std::string> StepManager::iter_all_steps() const {
  // Each root, then its descendants depth first with the last child of
  // each step first; an id that is already an ancestor on the path is
  // skipped, so a loop in the child lists ends the branch.
  std::vector<std::string> out;
  struct Frame {
    std::vector<std::string> ids;
    std::size_t left;
    std::string owner;
  };
  std::unordered_set<std::string> on_path;
  std::vector<Frame> frames;
  const auto enter = [&](const std::string& id) {
    const IdList* list = state_.child_list(id);
    if (!list || list->empty()) return;
    on_path.insert(id);
    auto ids = list->to_vector();
    const std::size_t n = ids.size();
    frames.push_back({std::move(ids), n, id});
  };
  for (const auto& root : state_.root_order().to_vector()) {
    out.push_back(root);
    enter(root);
    while (!frames.empty()) {
      Frame& top = frames.back();
      if (top.left == 0) {
        on_path.erase(top.owner);
        frames.pop_back();
        continue;
      }
      std::string id = top.ids[--top.left];
      if (on_path.count(id)) continue;
      out.push_back(id);
      enter(id);
    }
  }
  return out;
}

StepPtr StepManager::scan_for(const StepKey& key, bool unfinished_only) const {
  if (!identity_count_.count(key)) return nullptr;
  const auto ids = iter_all_steps();
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    StepPtr step = get(*it);
    if (!step) continue;
    if (step->task_id == key.task_id && step->context_id == key.context_id && step->kind == key.kind &&
        step->name == key.name && (!unfinished_only || step->status != "finished")) {
      return step;
    }
  }
  return nullptr;
}

StepPtr StepManager::find_running(const StepKey& key) const {
  if (const auto it = last_running_.find(key); it != last_running_.end() && !it->second.empty()) {
    if (StepPtr step = get(it->second); step && step->status != "finished") return step;
  }
  // Only the key's steps that may be unfinished can answer; with none, or
  // with a single one that the walk meets, there is no need to walk.
  const auto listed = maybe_unfinished_.find(key);
  if (listed == maybe_unfinished_.end()) return nullptr;
  StepPtr only;
  std::size_t unfinished = 0;
  for (auto id = listed->second.begin(); id != listed->second.end();) {
    StepPtr step = get(*id);
    if (!step || step->status == "finished" || !(key_of(*step) == key)) {
      id = listed->second.erase(id);
      continue;
    }
    ++unfinished;
    only = std::move(step);
    ++id;
  }
  // An emptied list stays for the key's next step (a thinking step is
  // started again after every tool call): one list per key ever seen.
  if (unfinished == 0) return nullptr;
  if (unfinished == 1 && reached_through_parents(*only)) return only;
  return scan_for(key, true);
}

bool StepManager::reached_through_parents(const Step& step) const {
  std::unordered_set<std::string> seen{step.step_id};
  const Step* current = &step;
  for (;;) {
    if (!current->parent_id || current->parent_id->empty()) return state_.root_order().contains(current->step_id);
    const std::string& parent_id = *current->parent_id;
    const IdList* siblings = state_.child_list(parent_id);
    if (!siblings || !siblings->contains(current->step_id) || !seen.insert(parent_id).second) return false;
    const StepPtr parent = get(parent_id);
    if (!parent) return false;
    current = parent.get();
  }
}

StepPtr StepManager::finish(const FinishStep& request) {
  const StepKey key{request.task_id, request.context_id, request.kind, request.name};
  StepPtr step = find_running(key);
  if (!step) step = scan_for(key, false);
  if (!step) {
    step = start_or_get(StartStep{
        .task_id = request.task_id, .context_id = request.context_id, .kind = request.kind, .name = request.name});
  }
  if (!steps_detail::is_empty(request.output)) {
    step->output = base::pytext::text_form(request.output);
  }
  step->finish(request.duration_raw ? base::Json(*request.duration_raw) : base::Json(nullptr), {.now = now()});
  if (const auto it = last_running_.find(key); it != last_running_.end() && it->second == step->step_id) {
    last_running_.erase(it);
  }
  return step;
}

std::size_t StepManager::get_child_count(const std::string& step_id) const {
  const IdList* list = state_.child_list(step_id);
  return list ? list->size() : 0;
}

// ---- pruning -----------------------------------------------------------

bool StepManager::should_prune_steps(std::size_t total) const {
  return max_steps_ > 0 && total > static_cast<std::size_t>(max_steps_);
}

std::optional<std::string> StepManager::get_oldest_step_id() const {
  if (state_.root_order().empty()) return std::nullopt;
  return state_.root_order().front();
}

std::size_t StepManager::get_subtree_size(const std::string& root_id) const {
  // Counts every entry below the root, repeats included; an id that is
  // already an ancestor on the path is not entered again.
  std::size_t size = 1;
  struct Frame {
    IdList::const_iterator it, end;
    const std::string* owner;
  };
  std::unordered_set<std::string_view> on_path{root_id};
  std::vector<Frame> frames;
  if (const IdList* list = state_.child_list(root_id)) frames.push_back({list->begin(), list->end(), &root_id});
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.it == top.end) {
      on_path.erase(*top.owner);
      frames.pop_back();
      continue;
    }
    const std::string& id = *top.it;
    ++top.it;
    ++size;
    if (on_path.count(id)) continue;
    if (const IdList* list = state_.child_list(id); list && !list->empty()) {
      on_path.insert(id);
      frames.push_back({list->begin(), list->end(), &id});
    }
  }
  return size;
}

std::vector<std::string> StepManager::collect_subtree_ids(const std::string& root_id) {
  // Each child list is taken out of the map as it is expanded, so every
  // list is expanded at most once and a loop ends by itself.
  std::vector<std::string> collected;
  std::vector<std::string> stack{root_id};
  while (!stack.empty()) {
    std::string id = std::move(stack.back());
    stack.pop_back();
    if (auto list = state_.take_child_list(id)) {
      for (const auto& child : *list) stack.push_back(child);
    }
    collected.push_back(std::move(id));
  }
  return collected;
}

void StepManager::purge_step_references(const std::string& step_id) {
  if (const auto it = state_.step_index.find(step_id); it != state_.step_index.end()) {
    const StepPtr removed = it->second;
    state_.step_index.erase(it);
    last_running_.erase(key_of(*removed));
    state_.retained_ids.erase(step_id);
    state_.discard_running(step_id);
    unindex_identity(step_id);
  }
  state_.remove_from_all_child_lists(step_id);
  state_.unlink_root(step_id);
  state_.buffered_children.erase(step_id);
  state_.pending_branch_failures.erase(step_id);
}

void StepManager::remove_subtree(const std::string& root_id) {
  for (const auto& id : collect_subtree_ids(root_id)) purge_step_references(id);
}

void StepManager::prune_steps() {
  std::size_t total = state_.total_entries();
  if (!should_prune_steps(total)) return;
  while (should_prune_steps(total) && !state_.root_order().empty()) {
    const auto oldest = get_oldest_step_id();
    if (!oldest || oldest->empty()) return;
    const std::size_t size = get_subtree_size(*oldest);
    remove_subtree(*oldest);
    total = size >= total ? 0 : total - size;
  }
}

// ---- removal and windows -----------------------------------------------

void StepManager::remove_step(const std::string& step_id) {
  const auto it = state_.step_index.find(step_id);
  if (it == state_.step_index.end()) return;
  const StepPtr step = it->second;
  state_.step_index.erase(it);
  unindex_identity(step_id);
  if (has_text(step->parent_id)) {
    state_.unlink_child(*step->parent_id, step_id);
  } else {
    state_.unlink_root(step_id);
  }
  state_.take_child_list(step_id);
  state_.buffered_children.erase(step_id);
  state_.retained_ids.erase(step_id);
  state_.pending_branch_failures.erase(step_id);
  state_.discard_running(step_id);
  std::erase_if(key_index_, [&](const auto& entry) { return entry.second == step_id; });
  std::erase_if(last_running_, [&](const auto& entry) { return entry.second == step_id; });
  std::erase_if(step_aliases_,
                [&](const auto& entry) { return entry.first == step_id || entry.second == step_id; });
}

std::vector<StepPtr> StepManager::list_ordered() const {
  std::vector<StepPtr> steps;
  for (const auto& node : iter_tree()) {
    if (StepPtr step = get(node.step_id)) steps.push_back(std::move(step));
  }
  return steps;
}

std::vector<TreeNode> StepManager::prune_for_summary(long long limit) const {
  if (limit < 0) throw StepManagerError("limit must be non-negative");
  auto nodes = iter_tree();
  if (limit == 0 || nodes.size() <= static_cast<std::size_t>(limit)) return nodes;
  nodes.erase(nodes.begin(), nodes.end() - limit);
  return nodes;
}

}  // namespace rovid_uve
