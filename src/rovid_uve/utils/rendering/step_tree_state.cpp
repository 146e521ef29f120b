#include "rovid_uve/utils/rendering/step_tree_state.hpp"

#include <algorithm>
#include <functional>

namespace rovid_uve {

namespace {
// Lists longer than this keep a hashed index of their ids.
constexpr std::size_t kIndexThreshold = 16;
constexpr std::size_t npos = static_cast<std::size_t>(-1);
}  // namespace

// ---- IdList ------------------------------------------------------------

IdList::const_iterator::const_iterator(const std::vector<IdListSlot>* slots, std::size_t pos)
    : slots_(slots), pos_(pos) {
  skip();
}

void IdList::const_iterator::skip() {
  while (slots_ && pos_ < slots_->size() && !(*slots_)[pos_].live) ++pos_;
}

IdList::IdList(std::initializer_list<std::string> ids) {
  for (const auto& id : ids) push_back(id);
}

IdList::IdList(const std::vector<std::string>& ids) {
  slots_.reserve(ids.size());
  for (const auto& id : ids) push_back(id);
}

IdList::IdList(const IdList& other) {
  slots_.reserve(other.live_);
  for (const auto& id : other) push_back(id);
}

IdList& IdList::operator=(const IdList& other) {
  if (this != &other) {
    IdList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

IdList::~IdList() = default;

void IdList::build_index() {
  index_ = std::make_unique<std::unordered_map<std::string, std::vector<std::uint32_t>>>();
  index_->reserve(slots_.size() * 2);
  for (std::size_t i = head_; i < slots_.size(); ++i) {
    if (slots_[i].live) (*index_)[slots_[i].id].push_back(static_cast<std::uint32_t>(i));
  }
}

void IdList::compact() {
  std::vector<IdListSlot> kept;
  kept.reserve(live_);
  for (std::size_t i = head_; i < slots_.size(); ++i) {
    if (slots_[i].live) kept.push_back(std::move(slots_[i]));
  }
  slots_ = std::move(kept);
  head_ = 0;
  if (slots_.size() > kIndexThreshold) {
    build_index();
  } else {
    index_.reset();
  }
}

std::size_t IdList::find_slot(const std::string& id) const {
  if (index_) {
    const auto it = index_->find(id);
    return it == index_->end() || it->second.empty() ? npos : it->second.front();
  }
  for (std::size_t i = head_; i < slots_.size(); ++i) {
    if (slots_[i].live && slots_[i].id == id) return i;
  }
  return npos;
}

bool IdList::contains(const std::string& id) const { return find_slot(id) != npos; }

void IdList::push_back(std::string id) {
  slots_.push_back({std::move(id), true});
  ++live_;
  if (index_) {
    (*index_)[slots_.back().id].push_back(static_cast<std::uint32_t>(slots_.size() - 1));
  } else if (slots_.size() > kIndexThreshold) {
    build_index();
  }
}

bool IdList::push_back_unique(const std::string& id) {
  if (contains(id)) return false;
  push_back(id);
  return true;
}

bool IdList::remove_first(const std::string& id) {
  const std::size_t pos = find_slot(id);
  if (pos == npos) return false;
  if (index_) {
    auto it = index_->find(id);
    it->second.erase(it->second.begin());
    if (it->second.empty()) index_->erase(it);
  }
  slots_[pos].live = false;
  --live_;
  while (head_ < slots_.size() && !slots_[head_].live) ++head_;
  while (!slots_.empty() && !slots_.back().live) slots_.pop_back();
  if (head_ > slots_.size()) head_ = slots_.size();
  if (live_ == 0) {
    slots_.clear();
    head_ = 0;
    index_.reset();
  } else if (slots_.size() > 2 * kIndexThreshold && live_ * 2 < slots_.size()) {
    compact();
  }
  return true;
}

const std::string& IdList::front() const { return slots_[head_].id; }
const std::string& IdList::back() const { return slots_.back().id; }

std::vector<std::string> IdList::to_vector() const { return {begin(), end()}; }

IdList::const_iterator IdList::begin() const { return const_iterator(&slots_, head_); }
IdList::const_iterator IdList::end() const { return const_iterator(&slots_, slots_.size()); }

bool operator==(const IdList& a, const IdList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const IdList& a, const std::vector<std::string>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// ---- StepTreeState -----------------------------------------------------

std::size_t ContextKeyHash::operator()(const ContextKey& key) const noexcept {
  const std::hash<std::string> h;
  std::size_t seed = key.first ? h(*key.first) : 0x9e3779b9U;
  const std::size_t second = key.second ? h(*key.second) : 0x7f4a7c15U;
  return seed ^ (second + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

const IdList* StepTreeState::child_list(const std::string& parent_id) const {
  const auto it = child_map_.find(parent_id);
  return it == child_map_.end() ? nullptr : &it->second;
}

void StepTreeState::note_child(const std::string& parent_id, const std::string& child_id) {
  parents_of_[child_id].push_back(parent_id);
  ++total_entries_;
}

void StepTreeState::forget_child(const std::string& parent_id, const std::string& child_id) {
  --total_entries_;
  const auto it = parents_of_.find(child_id);
  if (it == parents_of_.end()) return;
  auto& parents = it->second;
  if (const auto p = std::find(parents.begin(), parents.end(), parent_id); p != parents.end()) parents.erase(p);
  if (parents.empty()) parents_of_.erase(it);
}

void StepTreeState::forget_list(const std::string& parent_id, const IdList& list) {
  for (const auto& child : list) forget_child(parent_id, child);
}

void StepTreeState::link_root(const std::string& step_id) {
  if (root_order_.push_back_unique(step_id)) ++total_entries_;
}

void StepTreeState::unlink_root(const std::string& step_id) {
  if (root_order_.remove_first(step_id)) --total_entries_;
}

void StepTreeState::link_child(const std::string& parent_id, const std::string& child_id) {
  if (child_map_[parent_id].push_back_unique(child_id)) note_child(parent_id, child_id);
}

void StepTreeState::unlink_child(const std::string& parent_id, const std::string& child_id) {
  const auto it = child_map_.find(parent_id);
  if (it == child_map_.end() || it->second.empty()) return;
  if (it->second.remove_first(child_id)) forget_child(parent_id, child_id);
  if (it->second.empty()) child_map_.erase(it);
}

void StepTreeState::buffer_child(const std::string& parent_id, const std::string& child_id) {
  buffered_children[parent_id].push_back_unique(child_id);
}

std::vector<std::string> StepTreeState::pop_buffered_children(const std::string& parent_id) {
  const auto it = buffered_children.find(parent_id);
  if (it == buffered_children.end()) return {};
  auto ids = it->second.to_vector();
  buffered_children.erase(it);
  return ids;
}

void StepTreeState::discard_running(const std::string& step_id) {
  const auto it = running_keys_of_.find(step_id);
  if (it == running_keys_of_.end()) return;
  for (const auto& key : it->second) {
    const auto group = running_by_context_.find(key);
    if (group == running_by_context_.end()) continue;
    group->second.ids.erase(step_id);
    if (group->second.ids.empty()) running_by_context_.erase(group);
  }
  running_keys_of_.erase(it);
}

RunningGroup& StepTreeState::add_running(const ContextKey& key, const std::string& step_id) {
  auto& group = running_by_context_[key];
  if (group.ids.insert(step_id).second) running_keys_of_[step_id].push_back(key);
  return group;
}

RunningGroup* StepTreeState::running_group(const ContextKey& key) {
  const auto it = running_by_context_.find(key);
  return it == running_by_context_.end() ? nullptr : &it->second;
}

void StepTreeState::remove_running(const ContextKey& key, const std::string& step_id) {
  auto* group = running_group(key);
  if (!group || group->ids.erase(step_id) == 0) return;
  const auto it = running_keys_of_.find(step_id);
  if (it == running_keys_of_.end()) return;
  auto& keys = it->second;
  if (const auto k = std::find(keys.begin(), keys.end(), key); k != keys.end()) keys.erase(k);
  if (keys.empty()) running_keys_of_.erase(it);
}

void StepTreeState::drop_running_group(const ContextKey& key) {
  auto* group = running_group(key);
  if (!group) return;
  for (const auto& id : std::vector<std::string>(group->ids.begin(), group->ids.end())) remove_running(key, id);
  running_by_context_.erase(key);
}

const std::vector<ContextKey>* StepTreeState::running_keys_of(const std::string& step_id) const {
  const auto it = running_keys_of_.find(step_id);
  return it == running_keys_of_.end() ? nullptr : &it->second;
}

bool StepTreeState::in_any_child_list(const std::string& child_id) const { return parents_of_.count(child_id) > 0; }

void StepTreeState::append_root(std::string step_id) {
  root_order_.push_back(std::move(step_id));
  ++total_entries_;
}

void StepTreeState::append_child(const std::string& parent_id, std::string child_id) {
  auto& list = child_map_[parent_id];
  list.push_back(child_id);
  note_child(parent_id, child_id);
}

std::optional<IdList> StepTreeState::take_child_list(const std::string& parent_id) {
  const auto it = child_map_.find(parent_id);
  if (it == child_map_.end()) return std::nullopt;
  IdList list = std::move(it->second);
  child_map_.erase(it);
  forget_list(parent_id, list);
  return list;
}

void StepTreeState::remove_from_all_child_lists(const std::string& child_id) {
  const auto it = parents_of_.find(child_id);
  if (it == parents_of_.end()) return;
  std::vector<std::string> parents = it->second;
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  for (const auto& parent : parents) unlink_child(parent, child_id);
}

void StepTreeState::set_root_order(const std::vector<std::string>& ids) {
  total_entries_ -= root_order_.size();
  root_order_ = IdList(ids);
  total_entries_ += root_order_.size();
}

void StepTreeState::set_child_map(const std::unordered_map<std::string, std::vector<std::string>>& lists) {
  for (const auto& [parent, list] : child_map_) forget_list(parent, list);
  child_map_.clear();
  for (const auto& [parent, ids] : lists) {
    auto& list = child_map_[parent];
    list = IdList(ids);
    for (const auto& child : list) note_child(parent, child);
  }
}

std::vector<TreeNode> StepTreeState::iter_visible_tree() const {
  std::vector<TreeNode> out;
  const std::vector<std::string> roots = root_order_.to_vector();
  struct Frame {
    IdList::const_iterator it, end;
    std::size_t index, count;
    std::vector<bool> prefix;
    const std::string* owner;
  };
  std::unordered_set<std::string_view> on_path;
  std::vector<Frame> frames;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const std::string& root = roots[i];
    out.push_back({root, {}});
    const IdList* children = child_list(root);
    if (!children || children->empty()) continue;
    on_path.insert(root);
    frames.push_back({children->begin(), children->end(), 0, children->size(),
                      std::vector<bool>{i + 1 == roots.size()}, &root});
    while (!frames.empty()) {
      Frame& top = frames.back();
      if (top.it == top.end) {
        on_path.erase(*top.owner);
        frames.pop_back();
        continue;
      }
      const std::string& id = *top.it;
      ++top.it;
      std::vector<bool> flags = top.prefix;
      flags.push_back(top.index + 1 == top.count);
      ++top.index;
      if (on_path.count(id)) continue;  // a loop back to an ancestor
      out.push_back({id, flags});
      const IdList* grand = child_list(id);
      if (grand && !grand->empty()) {
        on_path.insert(id);
        frames.push_back({grand->begin(), grand->end(), 0, grand->size(), std::move(flags), &id});
      }
    }
  }
  return out;
}

}  // namespace rovid_uve
