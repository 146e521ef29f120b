#include "http/headers.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace http {

using base::ascii::iequals;

Headers::Headers(std::initializer_list<Item> items) {
  for (const auto& [name, value] : items) add(name, value);
}

std::optional<std::string> Headers::get(std::string_view name) const {
  std::optional<std::string> out;
  for (const auto& [n, v] : items_) {
    if (!iequals(n, name)) continue;
    if (out) {
      *out += ", ";
      *out += v;
    } else {
      out = v;
    }
  }
  return out;
}

std::string Headers::get_or(std::string_view name, std::string fallback) const {
  auto value = get(name);
  return value ? *value : std::move(fallback);
}

std::vector<std::string> Headers::get_all(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : items_) {
    if (iequals(n, name)) out.push_back(v);
  }
  return out;
}

bool Headers::contains(std::string_view name) const noexcept {
  return std::any_of(items_.begin(), items_.end(),
                     [&](const Item& item) { return iequals(item.first, name); });
}

void Headers::set(std::string_view name, std::string_view value) {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const Item& item) { return iequals(item.first, name); });
  if (it == items_.end()) {
    items_.emplace_back(std::string(name), std::string(value));
    return;
  }
  it->second = std::string(value);
  auto rest = std::remove_if(std::next(it), items_.end(),
                             [&](const Item& item) { return iequals(item.first, name); });
  items_.erase(rest, items_.end());
}

void Headers::add(std::string_view name, std::string_view value) {
  items_.emplace_back(std::string(name), std::string(value));
}

bool Headers::remove(std::string_view name) {
  auto rest = std::remove_if(items_.begin(), items_.end(),
                             [&](const Item& item) { return iequals(item.first, name); });
  const bool found = rest != items_.end();
  items_.erase(rest, items_.end());
  return found;
}

void Headers::update(const Headers& other) {
  for (const auto& [name, value] : other.items_) remove(name);
  for (const auto& [name, value] : other.items_) add(name, value);
}

}  // namespace http
