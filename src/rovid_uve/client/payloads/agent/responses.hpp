// One page of the agent listing: the agents and the paging entries the
// platform sent beside them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/sequence.hpp"

namespace rovid_uve {

class Agent;

// A read-only sequence of the page's agents. Paging entries are kept as sent
// and never checked against each other or the items.
template <class Item>
struct AgentListResultOf {
  std::vector<Item> items;
  std::optional<long long> total;
  std::optional<long long> page;
  std::optional<long long> limit;
  std::optional<bool> has_next;
  std::optional<bool> has_prev;
  std::optional<std::string> message;

  std::size_t size() const noexcept { return items.size(); }
  bool empty() const noexcept { return items.empty(); }
  auto begin() const noexcept { return items.begin(); }
  auto end() const noexcept { return items.end(); }

  // Indexes like a list: a negative index counts from the end; outside the
  // items IndexError "list index out of range".
  const Item& operator[](long long index) const { return base::list_at(items, index); }

  friend bool operator==(const AgentListResultOf&, const AgentListResultOf&) = default;
};

using AgentListResult = AgentListResultOf<Agent>;

}  // namespace rovid_uve
