// The indices of one run's step tree: the ordered top-level steps, the
// ordered children of each step, the children waiting for a parent that has
// not arrived, the running tool steps of each task and context, the step
// index itself, and the depth-first walk from which views draw connectors.
//
// The linking operations are primitives: they check nothing against the
// step index and never fail for an absent id. Every ordered list keeps a
// hashed index of its ids once it grows, so a membership test, a removal or
// the oldest entry costs the same for ten children or a hundred thousand.
// Nothing here is locked; the owning StepManager's rules apply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rovid_uve/utils/rendering/models.hpp"

namespace rovid_uve {

struct IdListSlot {
  std::string id;
  bool live = true;
};

// An ordered list of step ids. Removal leaves a hole that iteration skips;
// holes are swept out once they outnumber the ids.
class IdList {
 public:
  class const_iterator {
   public:
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using reference = const std::string&;
    using pointer = const std::string*;
    using iterator_category = std::forward_iterator_tag;
    const_iterator() = default;
    reference operator*() const { return (*slots_)[pos_].id; }
    pointer operator->() const { return &(*slots_)[pos_].id; }
    const_iterator& operator++() {
      ++pos_;
      skip();
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& other) const { return pos_ == other.pos_; }

   private:
    friend class IdList;
    const_iterator(const std::vector<IdListSlot>* slots, std::size_t pos);
    void skip();
    const std::vector<IdListSlot>* slots_ = nullptr;
    std::size_t pos_ = 0;
  };

  IdList() = default;
  IdList(std::initializer_list<std::string> ids);
  explicit IdList(const std::vector<std::string>& ids);
  IdList(const IdList& other);
  IdList& operator=(const IdList& other);
  IdList(IdList&&) noexcept = default;
  IdList& operator=(IdList&&) noexcept = default;
  ~IdList();

  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }
  bool contains(const std::string& id) const;
  // Appends, duplicates allowed.
  void push_back(std::string id);
  // Appends unless the id is there; true when it was appended.
  bool push_back_unique(const std::string& id);
  // Removes the first occurrence; true when there was one.
  bool remove_first(const std::string& id);
  // The first and the last id; the list must not be empty.
  const std::string& front() const;
  const std::string& back() const;
  std::vector<std::string> to_vector() const;

  const_iterator begin() const;
  const_iterator end() const;

  friend bool operator==(const IdList& a, const IdList& b);
  friend bool operator==(const IdList& a, const std::vector<std::string>& b);

 private:
  void build_index();
  void compact();
  std::size_t find_slot(const std::string& id) const;

  std::vector<IdListSlot> slots_;
  std::size_t head_ = 0;
  std::size_t live_ = 0;
  // Id to the positions of its live slots, ascending; made once the list
  // is long enough for scans to cost more than hashing.
  std::unique_ptr<std::unordered_map<std::string, std::vector<std::uint32_t>>> index_;
};

// (task id, context id) of a step, either possibly absent.
using ContextKey = std::pair<std::optional<std::string>, std::optional<std::string>>;

struct ContextKeyHash {
  std::size_t operator()(const ContextKey& key) const noexcept;
};

// The running tool steps of one task and context.
struct RunningGroup {
  std::unordered_set<std::string> ids;
  // The parallel mark last given to every member, and whether every member
  // still carries it (a member that a step of another group re-marked
  // spoils it).
  bool mark = false;
  bool marks_current = false;
};

// One element of the depth-first walk: a step id and, per level from the
// top-level ancestor down to the step itself, whether the step at that level
// is the last of its siblings. Empty for a top-level step.
struct TreeNode {
  std::string step_id;
  std::vector<bool> branch_state;
  bool operator==(const TreeNode&) const = default;
};

using ChildMap = std::unordered_map<std::string, IdList>;

class StepTreeState {
 public:
  explicit StepTreeState(long long limit = 200) : max_steps(limit) {}

  // The step limit of the tree, as the manager normalised it.
  long long max_steps;
  // Parent not yet in the index -> children waiting for it, in order.
  std::unordered_map<std::string, IdList> buffered_children;
  // Ids of the steps the tree holds.
  std::unordered_set<std::string> retained_ids;
  // Step id -> record; the manager's by_id.
  std::unordered_map<std::string, StepPtr> step_index;
  // Parents, not yet present, that a failed child has marked.
  std::unordered_set<std::string> pending_branch_failures;

  const IdList& root_order() const { return root_order_; }
  const ChildMap& child_map() const { return child_map_; }
  // The child list of a parent, or null.
  const IdList* child_list(const std::string& parent_id) const;
  const std::unordered_map<ContextKey, RunningGroup, ContextKeyHash>& running_by_context() const {
    return running_by_context_;
  }
  // The root order's length plus the length of every child list.
  std::size_t total_entries() const { return total_entries_; }

  // Appends unless present.
  void link_root(const std::string& step_id);
  // Removes the first occurrence, if any.
  void unlink_root(const std::string& step_id);
  // Appends to the parent's list (made when missing) unless present.
  void link_child(const std::string& parent_id, const std::string& child_id);
  // Removes the first occurrence; a list left empty goes with it. A list
  // that is already empty stays.
  void unlink_child(const std::string& parent_id, const std::string& child_id);
  // As link_child, on the buffered lists.
  void buffer_child(const std::string& parent_id, const std::string& child_id);
  // Takes the parent's buffered list out; empty when there is none.
  std::vector<std::string> pop_buffered_children(const std::string& parent_id);
  // Takes the id out of every running group; an emptied group goes.
  void discard_running(const std::string& step_id);

  // The walk: parents before children, siblings in list order, with the
  // branch flags of each element. Only ids reachable from the root order
  // are given, whether or not the index holds them. An id that is already
  // an ancestor on the current path is not entered again, so a loop in the
  // child lists cannot make the walk endless; a tree without loops is
  // walked whole.
  std::vector<TreeNode> iter_visible_tree() const;

  // Operations for the owning manager.

  // Appends without a duplicate check.
  void append_root(std::string step_id);
  void append_child(const std::string& parent_id, std::string child_id);
  // Takes a parent's child list out of the map.
  std::optional<IdList> take_child_list(const std::string& parent_id);
  // Removes the id's first occurrence from every child list that holds it;
  // lists left empty go.
  void remove_from_all_child_lists(const std::string& child_id);
  void set_root_order(const std::vector<std::string>& ids);
  void set_child_map(const std::unordered_map<std::string, std::vector<std::string>>& lists);
  // Adds to the group of the key (made when missing) and returns it.
  RunningGroup& add_running(const ContextKey& key, const std::string& step_id);
  RunningGroup* running_group(const ContextKey& key);
  void remove_running(const ContextKey& key, const std::string& step_id);
  void drop_running_group(const ContextKey& key);
  // The keys of the groups that hold the id.
  const std::vector<ContextKey>* running_keys_of(const std::string& step_id) const;
  // Whether the id sits in some child list.
  bool in_any_child_list(const std::string& child_id) const;

 private:
  void note_child(const std::string& parent_id, const std::string& child_id);
  void forget_child(const std::string& parent_id, const std::string& child_id);
  void forget_list(const std::string& parent_id, const IdList& list);

  IdList root_order_;
  ChildMap child_map_;
  std::size_t total_entries_ = 0;
  // Child id -> the parents whose lists hold it, once per occurrence.
  std::unordered_map<std::string, std::vector<std::string>> parents_of_;
  std::unordered_map<ContextKey, RunningGroup, ContextKeyHash> running_by_context_;
  std::unordered_map<std::string, std::vector<ContextKey>> running_keys_of_;
};

}  // namespace rovid_uve
