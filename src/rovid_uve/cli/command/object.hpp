// The command context object: one string-keyed mapping per invocation that
// the root command fills with its global options and that every command of
// the same invocation shares (through Context::obj).
//
// A value is any copyable C++ value; an empty std::any stands for None, so a
// key can be absent, present with None, or present with a value. Keys keep
// the order in which they were first written.
#pragma once

#include <any>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rovid_uve::cli {

class ContextObject {
 public:
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // The stored value (an empty any for None), or null when the key is absent.
  const std::any* find(std::string_view key) const {
    for (const auto& [k, v] : entries_)
      if (k == key) return &v;
    return nullptr;
  }

  // The value when the key is present and holds a T; null otherwise.
  template <class T>
  const T* get_if(std::string_view key) const {
    const std::any* value = find(key);
    return value ? std::any_cast<T>(value) : nullptr;
  }

  // Writes the key (an empty any writes None); an existing key keeps its place.
  void set(std::string_view key, std::any value) {
    for (auto& [k, v] : entries_) {
      if (k == key) {
        v = std::move(value);
        return;
      }
    }
    entries_.emplace_back(std::string(key), std::move(value));
  }

  // Removes the key; false when it was absent.
  bool erase(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == key) {
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }

  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& entry : entries_) out.push_back(entry.first);
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::any>> entries_;
};

}  // namespace rovid_uve::cli
