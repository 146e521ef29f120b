#include "rovid_uve/models/agent.hpp"

namespace rovid_uve {

namespace rf = record_fields;
namespace {

template <class T>
base::Json json_of(const std::optional<T>& v) {
  if (!v) return nullptr;
  if constexpr (std::is_same_v<T, base::DateTime>) {
    return v->isoformat();
  } else if constexpr (std::is_same_v<T, std::vector<base::Json>>) {
    base::Json list = base::Json::array();
    for (const auto& item : *v) list.push_back(item);
    return list;
  } else {
    return base::Json(*v);
  }
}

}  // namespace

AgentResponse AgentResponse::from_json(const base::Json& source) {
  rf::Reader r(source, "AgentResponse");
  using namespace record_fields;
  auto id = r.required("id", as_text);
  auto name = r.required("name", as_text);
  AgentResponse a{};
  a.instruction = r.optional("instruction", as_text);
  a.description = r.optional("description", as_text);
  a.type = r.optional("type", as_text);
  a.framework = r.optional("framework", as_text);
  a.version = r.optional("version", as_text);
  a.tools = r.optional("tools", as_mapping_list);
  a.agents = r.optional("agents", as_mapping_list);
  a.mcps = r.optional("mcps", as_mapping_list);
  a.skills = r.optional("skills", as_mapping_list);
  a.tool_configs = r.optional("tool_configs", as_mapping);
  a.mcp_configs = r.optional("mcp_configs", as_mapping);
  a.agent_config = r.optional("agent_config", as_mapping);
  a.timeout = r.optional("timeout", as_int);
  a.metadata = r.optional("metadata", as_mapping);
  a.language_model_id = r.optional("language_model_id", as_text);
  a.a2a_profile = r.optional("a2a_profile", as_mapping);
  a.created_at = r.optional("created_at", as_datetime);
  a.updated_at = r.optional("updated_at", as_datetime);
  r.finish();
  a.id = *std::move(id);
  a.name = *std::move(name);
  a.model_fields_set = r.fields_set();
  return a;
}

base::Json AgentResponse::get(std::string_view field) const {
  if (field == "id") return id;
  if (field == "name") return name;
  if (field == "instruction") return json_of(instruction);
  if (field == "description") return json_of(description);
  if (field == "type") return json_of(type);
  if (field == "framework") return json_of(framework);
  if (field == "version") return json_of(version);
  if (field == "tools") return json_of(tools);
  if (field == "agents") return json_of(agents);
  if (field == "mcps") return json_of(mcps);
  if (field == "skills") return json_of(skills);
  if (field == "tool_configs") return json_of(tool_configs);
  if (field == "mcp_configs") return json_of(mcp_configs);
  if (field == "agent_config") return json_of(agent_config);
  if (field == "timeout") return json_of(timeout);
  if (field == "metadata") return json_of(metadata);
  if (field == "language_model_id") return json_of(language_model_id);
  if (field == "a2a_profile") return json_of(a2a_profile);
  if (field == "created_at") return json_of(created_at);
  if (field == "updated_at") return json_of(updated_at);
  return nullptr;
}

}  // namespace rovid_uve
