// HTTP header collection: ordered, case-insensitive, repeatable names.
//
//   http::Headers h{{"Content-Type", "application/json"}};
//   h.get("content-type");   // "application/json"
//   h.set("X-Api-Key", k);   // replaces every header of that name
//   h.add("Accept", "a/b");  // appends another one
//
// Names keep the case in which they were first given; lookups ignore case.
// get() of a repeated name joins the values with ", ".
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

class Headers {
 public:
  using Item = std::pair<std::string, std::string>;

  Headers() = default;
  Headers(std::initializer_list<Item> items);

  // The value for `name` (several values joined with ", "), or nothing.
  std::optional<std::string> get(std::string_view name) const;
  std::string get_or(std::string_view name, std::string fallback) const;
  std::vector<std::string> get_all(std::string_view name) const;
  bool contains(std::string_view name) const noexcept;

  void set(std::string_view name, std::string_view value);
  void add(std::string_view name, std::string_view value);
  // Removes every header of that name; returns whether one was there.
  bool remove(std::string_view name);
  // Sets every header of `other` over this collection.
  void update(const Headers& other);

  const std::vector<Item>& items() const noexcept { return items_; }
  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  auto begin() const noexcept { return items_.begin(); }
  auto end() const noexcept { return items_.end(); }

  friend bool operator==(const Headers& a, const Headers& b) = default;

 private:
  std::vector<Item> items_;
};

}  // namespace http
