// StepManager: the step tree of one agent run.
//
// Streamed step events ("agent_step", "tool_call", "agent_thinking_step")
// enter through apply_event, which splits an event naming several tool calls
// into one event per call, resolves every step id and tool-call id of one
// invocation onto one canonical step, places the step under its delegation
// scope or hinted parent (holding back children whose parent has not
// arrived), and gives it a kind, a status, a failure reason, server times
// and a duration in whole milliseconds. The renderer's controllers start and
// finish steps of their own by a four-part key through start_or_get and
// finish; those steps get ids of the form
//
//   task id or "t" :: context id or "c" :: kind :: name :: slot
//
// (task-7::ctx-2::tool::web_search::1). Views read by_id, order and
// children and walk the tree with iter_tree or list_ordered.
//
// With a positive max_steps the tree keeps at most that many entries (root
// order plus child lists): after every new step and every applied event the
// oldest top-level subtrees are dropped. 0 or less keeps everything.
//
// Threads: the manager takes no lock and nothing in it is atomic. Every call
// changes the tree in place on the caller's thread, so calls on one manager
// must not overlap; use one manager per run from one thread at a time.
//
// Clock: steps are timed against the clock given at construction (the
// process-wide monotonic_clock() by default), so a replay with a scripted
// clock is deterministic.
//
// Outside data: parent links that would close a loop (a step under its own
// descendant, or a waiting child released under one of its descendants) are
// refused, and every walk skips an id that is already an ancestor on its
// path, so no event stream can make a walk or a removal endless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/errors.hpp"
#include "base/json.hpp"
#include "rovid_uve/utils/rendering/models.hpp"
#include "rovid_uve/utils/rendering/step_tree_state.hpp"

namespace rovid_uve {

// An invalid operation on the step tree. Derives from the general exception
// base, not from ZIDError.
class StepManagerError : public base::Exception {
 public:
  using base::Exception::Exception;
  std::string_view type_name() const noexcept override { return "StepManagerError"; }
};

// The identity of a started step: (task id, context id, kind, name). An
// absent id and an empty one are different keys.
struct StepKey {
  std::optional<std::string> task_id;
  std::optional<std::string> context_id;
  std::string kind;
  std::string name;
  bool operator==(const StepKey&) const = default;
};

struct StepKeyHash {
  std::size_t operator()(const StepKey& key) const noexcept;
};

// The four-part key followed by the slot.
struct SlotKey {
  StepKey key;
  std::int64_t slot = 0;
  bool operator==(const SlotKey&) const = default;
};

struct SlotKeyHash {
  std::size_t operator()(const SlotKey& key) const noexcept;
};

// Arguments of start_or_get.
struct StartStep {
  std::optional<std::string> task_id;
  std::optional<std::string> context_id;
  std::string kind;
  std::string name;
  std::optional<std::string> parent_id;
  // A JSON object, or null for none.
  base::Json args = nullptr;
};

// Arguments of finish.
struct FinishStep {
  std::optional<std::string> task_id;
  std::optional<std::string> context_id;
  std::string kind;
  std::string name;
  // Kept as the step's output when set (not null, false, 0 or empty); a
  // value that is not a text is kept in its text form.
  base::Json output = nullptr;
  // Seconds; the step is timed from its start when unset or not above 0.
  std::optional<double> duration_raw;
};

namespace detail {
struct StepManagerAccess;
}

class StepManager {
 public:
  // max_steps: an integer as it is; a floating-point number truncated
  // toward zero (a non-finite one throws base::ValueError); anything else
  // gives 0. The clock defaults to monotonic_clock().
  explicit StepManager(const base::Json& max_steps = 200, MonotonicClock clock = {});

  StepManager(const StepManager&) = delete;
  StepManager& operator=(const StepManager&) = delete;

  // ---- the tree ----
  StepTreeState& state() { return state_; }
  const StepTreeState& state() const { return state_; }
  const std::unordered_map<std::string, StepPtr>& by_id() const { return state_.step_index; }
  // The step with that id, or null.
  StepPtr get(const std::string& step_id) const;
  const std::unordered_map<SlotKey, std::string, SlotKeyHash>& key_index() const { return key_index_; }
  const std::unordered_map<StepKey, std::int64_t, StepKeyHash>& slot_counter() const { return slot_counter_; }
  long long max_steps() const { return max_steps_; }
  const std::optional<std::string>& root_agent_id() const { return root_agent_id_; }

  // The top-level ids, in display order.
  const IdList& order() const { return state_.root_order(); }
  // Replaces the root order (duplicates stay; nothing is checked).
  void set_order(const std::vector<std::string>& ids) { state_.set_root_order(ids); }
  // Parent id -> ordered child ids.
  const ChildMap& children() const { return state_.child_map(); }
  void set_children(const std::unordered_map<std::string, std::vector<std::string>>& lists) {
    state_.set_child_map(lists);
  }

  // ---- controller steps ----
  // Records the trimmed id; absent or blank keeps the earlier one.
  void set_root_agent(const std::optional<std::string>& agent_id);
  // The running step of the key (its non-empty args replace the step's), or
  // a new top-level or child step with the next slot of the key.
  StepPtr start_or_get(const StartStep& request);
  // The latest step of the key whose status is not "finished", or null.
  StepPtr find_running(const StepKey& key) const;
  // Finishes the running step of the key, else its latest step, else a new
  // one made for the purpose.
  StepPtr finish(const FinishStep& request);
  // Entries in the step's child list.
  std::size_t get_child_count(const std::string& step_id) const;

  // ---- events ----
  // Applies one decoded step event and returns the step it made or updated
  // (for an event naming several tool calls, the step of the last call).
  // The event is changed in place: its metadata "step_id" ends up holding
  // the canonical step id. Throws base::ValueError "Step event missing
  // metadata payload" or "Step event missing step_id" for a malformed event,
  // and "Step event nested too deeply" for one whose lists and objects nest
  // more than 128 levels, before anything in the tree changes; callers skip
  // such events.
  StepPtr apply_event(base::Json& event);
  // An event handed over whole: its metadata moves into the step instead
  // of being copied.
  StepPtr apply_event(base::Json&& event);

  // ---- walks and windows ----
  std::vector<TreeNode> iter_tree() const { return state_.iter_visible_tree(); }
  // The steps of iter_tree that the index holds, in walk order.
  std::vector<StepPtr> list_ordered() const;
  // Takes one step out (its children stay in by_id but leave the walk),
  // with every index entry that names it. An unknown id changes nothing.
  void remove_step(const std::string& step_id);
  // The last `limit` elements of iter_tree (all of them for 0). Changes
  // nothing. Throws StepManagerError "limit must be non-negative".
  std::vector<TreeNode> prune_for_summary(long long limit) const;

 private:
  friend struct detail::StepManagerAccess;
  struct Payload;

  double now() const;

  // core
  std::int64_t alloc_slot(const StepKey& key);
  static std::string make_id(const StepKey& key, std::int64_t slot);
  std::vector<std::string> iter_all_steps() const;
  StepPtr scan_for(const StepKey& key, bool unfinished_only) const;
  void index_identity(const Step& step);
  void unindex_identity(const std::string& step_id);
  StepPtr store_step(StepPtr step);

  // pruning
  void prune_steps();
  bool should_prune_steps(std::size_t total) const;
  std::optional<std::string> get_oldest_step_id() const;
  std::size_t get_subtree_size(const std::string& root_id) const;
  void remove_subtree(const std::string& root_id);
  std::vector<std::string> collect_subtree_ids(const std::string& root_id);
  void purge_step_references(const std::string& step_id);

  // event application
  std::vector<base::Json> split_multi_tool_event(const base::Json& event) const;
  // owned: the event is a per-call clone that nobody else sees.
  StepPtr apply_events(base::Json& event, bool owned);
  StepPtr apply_single_event(base::Json& event, bool owned = false);
  Payload parse_event_payload(base::Json& event);
  StepPtr get_or_create_step(const std::string& step_id, const std::string& kind, const std::string& tool_name,
                             const base::Json& event, const base::Json& metadata, const base::Json& args);

  // identity
  std::string canonicalize_step_id(const std::string& step_id, const base::Json& tool_info);
  std::optional<std::string> lookup_alias(const std::string& step_id) const;
  std::optional<std::string> find_existing_candidate_alias(const std::vector<std::string>& candidates) const;
  std::string register_new_alias(const std::string& step_id, const std::vector<std::string>& candidates);

  // parents
  std::optional<std::string> coerce_parent_id(const base::Json& value) const;
  std::string canonical_parent_id(const std::string& value) const;
  std::optional<std::string> determine_parent_id(const Step& step, const base::Json& metadata,
                                                 const std::optional<std::string>& parent_hint) const;
  std::optional<std::string> lookup_scope_parent(const base::Json& metadata, const Step& step) const;
  void link_step(Step& step, std::optional<std::string> parent_id);
  std::optional<std::string> sanitize_parent_reference(const Step& step, const std::optional<std::string>& parent_id) const;
  bool ensure_existing_link(const Step& step, const std::optional<std::string>& parent_id);
  void detach_from_current_parent(const Step& step);
  void attach_to_parent(Step& step, const std::optional<std::string>& parent_id);
  bool would_close_loop(const std::string& step_id, const std::string& parent_id) const;
  void flush_buffered_children(const std::string& parent_id);
  void apply_pending_branch_flags(const std::string& step_id);
  void set_branch_warning(const std::optional<std::string>& parent_id);

  // status
  std::string apply_failure_state(Step& step, const std::string& status, const base::Json& event);
  void update_running_index(const Step& step);

  // timing
  void apply_duration(Step& step, const std::string& status, const base::Json& tool_info, const base::Json& args,
                      std::optional<double> server_time);

  // scopes and parallel calls
  void update_scope_bindings(const Step& step, const base::Json& metadata, const std::string& tool_name,
                             const std::string& status);
  void register_scope_anchor(const std::string& scope_key, const std::string& step_id);
  void release_scope_anchor(const std::string& step_id);
  void update_parallel_tracking(Step& step);
  void set_parallel(Step& step, bool value, const ContextKey& current);

  StepTreeState state_;
  std::unordered_map<SlotKey, std::string, SlotKeyHash> key_index_;
  std::unordered_map<StepKey, std::int64_t, StepKeyHash> slot_counter_;
  long long max_steps_ = 0;
  std::unordered_map<StepKey, std::string, StepKeyHash> last_running_;
  std::unordered_map<std::string, std::string> step_aliases_;
  std::optional<std::string> root_agent_id_;
  std::unordered_map<std::string, IdList> scope_anchors_;
  std::unordered_map<std::string, std::string> step_scope_map_;
  MonotonicClock clock_;
  // Step id -> the key it was made or last updated with, and how many
  // steps of the index hold each key: a lookup of a key that no step holds
  // answers at once instead of scanning the tree.
  std::unordered_map<std::string, StepKey> identity_of_;
  std::unordered_map<StepKey, std::size_t, StepKeyHash> identity_count_;
  // Key -> the ids of its steps that may still be unfinished: every step of
  // the key whose status is not "finished" is here (a step goes in when it
  // is indexed or its event leaves it unfinished); finished ones are
  // dropped when a lookup meets them. A lookup of a key without running
  // steps thus answers without walking the tree.
  mutable std::unordered_map<StepKey, std::unordered_set<std::string>, StepKeyHash> maybe_unfinished_;
  // `key`: the step's own four-part key.
  void note_maybe_unfinished(const Step& step, const StepKey& key);
  // Whether the walk of the tree meets the step, as seen by following its
  // parent links up to a root; false also when the links do not tell.
  bool reached_through_parents(const Step& step) const;
};

}  // namespace rovid_uve
