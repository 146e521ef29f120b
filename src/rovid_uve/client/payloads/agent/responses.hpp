// One page of the agent listing: the agents and the paging entries the
// platform sent beside them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rovid_uve/utils/client_utils/result_page.hpp"

namespace rovid_uve {

class Agent;

// A page of the agent listing: the agents, the paging entries, and the
// platform's message.
template <class Item>
struct AgentListResultOf : ResultPage<Item> {
  std::optional<std::string> message;

  friend bool operator==(const AgentListResultOf&, const AgentListResultOf&) = default;
};

using AgentListResult = AgentListResultOf<Agent>;

}  // namespace rovid_uve
