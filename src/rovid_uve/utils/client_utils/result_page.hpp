// One listed page of handles: the handles in the platform's order and the
// paging entries it sent beside them (none where it sent none). The entries
// are kept as sent and never checked against each other or the items.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "base/sequence.hpp"

namespace rovid_uve {

template <class Item>
struct ResultPage {
  std::vector<Item> items;
  std::optional<long long> total;
  std::optional<long long> page;
  std::optional<long long> limit;
  std::optional<bool> has_next;
  std::optional<bool> has_prev;

  std::size_t size() const noexcept { return items.size(); }
  bool empty() const noexcept { return items.empty(); }
  auto begin() const noexcept { return items.begin(); }
  auto end() const noexcept { return items.end(); }
  // Indexes like a list: a negative index counts from the end; IndexError
  // "list index out of range" outside the items.
  const Item& operator[](long long index) const { return base::list_at(items, index); }

  friend bool operator==(const ResultPage&, const ResultPage&) = default;
};

}  // namespace rovid_uve
