// The tool, MCP, schedule and run-history clients an agent client builds
// on first use, and the look-ups through which agent writes resolve tool
// and MCP references.
#include "rovid_uve/client/agents.hpp"
#include "rovid_uve/client/agent_runs.hpp"
#include "rovid_uve/client/schedules.hpp"
#include "rovid_uve/client/detail/agents_internal.hpp"
#include "rovid_uve/client/mcps.hpp"
#include "rovid_uve/client/tools.hpp"

namespace rovid_uve {

ToolClient& AgentClient::_get_tool_client() {
  if (!tool_client_) tool_client_ = std::make_unique<ToolClient>(BaseClientOptions{.parent_client = this});
  return *tool_client_;
}

MCPClient& AgentClient::_get_mcp_client() {
  if (!mcp_client_) mcp_client_ = std::make_unique<MCPClient>(BaseClientOptions{.parent_client = this});
  return *mcp_client_;
}

ScheduleClient& AgentClient::schedules() {
  if (!schedule_client_) schedule_client_ = std::make_unique<ScheduleClient>(BaseClientOptions{.parent_client = this});
  return *schedule_client_;
}

AgentRunsClient& AgentClient::runs() {
  if (!runs_client_) runs_client_ = std::make_unique<AgentRunsClient>(BaseClientOptions{.parent_client = this});
  return *runs_client_;
}

namespace detail {

namespace {

template <class Handle>
std::vector<std::pair<base::Json, base::Json>> id_name_pairs(const std::vector<Handle>& handles) {
  std::vector<std::pair<base::Json, base::Json>> found;
  found.reserve(handles.size());
  for (const Handle& h : handles) found.emplace_back(base::json_or_null(h.id), h.name);
  return found;
}

}  // namespace

ResourceLookup tool_lookup(AgentClient& client) {
  ToolClient& tools = client._get_tool_client();
  return {[&tools](const std::string& id) { tools.get_tool_by_id(id); },
          [&tools](const std::string& name) { return id_name_pairs(tools.find_tools(name)); }, "Tool", "tools"};
}

ResourceLookup mcp_lookup(AgentClient& client) {
  MCPClient& mcps = client._get_mcp_client();
  return {[&mcps](const std::string& id) { mcps.get_mcp_by_id(id); },
          [&mcps](const std::string& name) { return id_name_pairs(mcps.find_mcps(name)); }, "MCP", "MCPs"};
}

}  // namespace detail
}  // namespace rovid_uve
