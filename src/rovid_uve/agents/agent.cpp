#include "rovid_uve/agents/agent.hpp"

namespace rovid_uve {

Agent Agent::from_response(const AgentResponse& response, AgentClient* client) {
  Agent agent(response.name, response.instruction.value_or(""));
  agent.id = response.id;
  agent.description = response.description;
  if (response.type) agent.agent_type = *response.type;
  agent.framework = response.framework;
  agent.version = response.version;
  agent.language_model_id = response.language_model_id;
  agent.tools = base::json_or_null(response.tools);
  agent.agents = base::json_or_null(response.agents);
  agent.mcps = base::json_or_null(response.mcps);
  agent.skills = base::json_or_null(response.skills);
  agent.tool_configs = response.tool_configs.value_or(nullptr);
  agent.mcp_configs = response.mcp_configs.value_or(nullptr);
  agent.agent_config = response.agent_config.value_or(nullptr);
  agent.metadata = response.metadata.value_or(nullptr);
  agent.a2a_profile = response.a2a_profile.value_or(nullptr);
  agent.timeout = response.timeout;
  agent.client_ = client;
  return agent;
}

std::optional<Attribute> Agent::get_attribute(std::string_view attribute) const {
  const auto of = [](base::Json value) { return std::optional<Attribute>(Attribute::of(std::move(value))); };
  if (attribute == "id") return of(base::json_or_null(id));
  if (attribute == "name") return of(name);
  if (attribute == "instruction") return of(instruction);
  if (attribute == "description") return of(base::json_or_null(description));
  if (attribute == "agent_type") return of(agent_type);
  if (attribute == "framework") return of(base::json_or_null(framework));
  if (attribute == "version") return of(base::json_or_null(version));
  if (attribute == "language_model_id") return of(base::json_or_null(language_model_id));
  if (attribute == "tools") return of(tools);
  if (attribute == "agents") return of(agents);
  if (attribute == "mcps") return of(mcps);
  if (attribute == "skills") return of(skills);
  if (attribute == "tool_configs") return of(tool_configs);
  if (attribute == "mcp_configs") return of(mcp_configs);
  if (attribute == "agent_config") return of(agent_config);
  if (attribute == "metadata") return of(metadata);
  if (attribute == "a2a_profile") return of(a2a_profile);
  if (attribute == "timeout") return of(base::json_or_null(timeout));
  return std::nullopt;  // no `type`, no `account_id`
}

}  // namespace rovid_uve
