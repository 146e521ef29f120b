// The agent definition: what an agent is (name, instruction, model, tools,
// sub-agents, MCP servers, skills and run settings) and, once deployed, its
// platform id and the client it was fetched through.
//
//   AgentClient& agents = client.agents;
//   Agent helper = agents.get_agent_by_id(id);   // bound to `agents`
//
// An Agent made from a platform record carries the record's settings; its
// attributes are readable by name (ObjectView) for the request builders,
// which fill a full update from the stored agent.
#pragma once

#include <optional>
#include <string>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/models/agent.hpp"
#include "rovid_uve/utils/client_utils/api_items.hpp"
#include "rovid_uve/utils/resource_object.hpp"

namespace rovid_uve {

class AgentClient;

class Agent : public ObjectView {
 public:
  Agent() = default;
  Agent(std::string agent_name, std::string agent_instruction)
      : name(std::move(agent_name)), instruction(std::move(agent_instruction)) {}

  // From the platform's record: name, instruction ("" when absent) and id,
  // and the record's other settings; bound to `client` when one is given.
  static Agent from_response(const AgentResponse& response, AgentClient* client = nullptr);

  std::optional<std::string> id;
  std::string name;
  std::string instruction;
  std::optional<std::string> description;
  std::string agent_type = "config";
  std::optional<std::string> framework;
  std::optional<std::string> version;
  std::optional<std::string> language_model_id;
  base::Json tools;   // the stored references (mappings with "id" and "name"), or null
  base::Json agents;
  base::Json mcps;
  base::Json skills;
  base::Json tool_configs;
  base::Json mcp_configs;
  base::Json agent_config;
  base::Json metadata;
  base::Json a2a_profile;
  std::optional<std::int64_t> timeout;

  // The client this agent was fetched through, or null.
  AgentClient* client() const noexcept { return client_; }
  Agent& _set_client(AgentClient* client) noexcept {
    client_ = client;
    return *this;
  }

  // The record of the last PATCH answer, set by the patch operation.
  std::optional<AgentResponse> _last_agent_response;

  // ObjectView: the settings above by name.
  std::string class_name() const override { return "Agent"; }
  std::optional<Attribute> get_attribute(std::string_view name) const override;
  bool is_agent_instance() const override { return true; }

 private:
  AgentClient* client_ = nullptr;
};

// API items of the agent endpoints become Agents through AgentResponse.
template <>
struct client_utils::ResponseRecordOf<Agent> {
  using type = AgentResponse;
};

}  // namespace rovid_uve
