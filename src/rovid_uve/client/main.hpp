// The public client of the platform: one HTTP session and the sub-clients
// that share it.
//
//   rovid_uve::Client client({.api_url = "https://api.example", .api_key = key});
//   // or from ZID_API_URL / ZID_API_KEY (a ".env" file is read first)
//   Agent helper = client.create_agent({.name = "helper", .instruction = "Be brief."});
//   client.schedules.create(*helper.id, "Morning digest", base::Json("0 9 * * 1-5"));
//   if (!client.ping()) std::cerr << client.probe_diagnostics().message;
//
// The agent, tool and MCP operations are also methods of the Client itself,
// each a plain forward to its sub-client. Changing the time-out replaces the
// session, and every sub-client (and the clients they built for
// themselves) continues on the new one.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "rovid_uve/audio_interface/registry.hpp"
#include "rovid_uve/client/agents.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/client/diagnostics.hpp"
#include "rovid_uve/client/hitl.hpp"
#include "rovid_uve/client/mcps.hpp"
#include "rovid_uve/client/schedules.hpp"
#include "rovid_uve/client/tools.hpp"

namespace rovid_uve {

// The probe path of the platform's health endpoint.
inline constexpr std::string_view kHealthCheckPath = "/health-check";

class Client : public BaseClient {
 public:
  explicit Client(const BaseClientOptions& options = {});

  AgentClient agents;
  ToolClient tools;
  MCPClient mcps;
  ScheduleClient schedules;
  HITLClient hitl;

  // Stores the time-out; an owning client replaces its session, and every
  // sub-client takes the new time-out too.
  void set_timeout(double seconds);

  // --- agents -----------------------------------------------------------------
  Agent create_agent(const CreateAgentArgs& args) { return agents.create_agent(args); }
  Agent create_agent_from_file(const std::filesystem::path& file_path, const ArgMap& overrides = {}) {
    return agents.create_agent_from_file(file_path, overrides);
  }
  AgentListResult list_agents(const AgentListParams& filters = {}) { return agents.list_agents(filters); }
  virtual Agent get_agent_by_id(std::string_view agent_id) { return agents.get_agent_by_id(agent_id); }
  Agent get_agent(std::string_view agent_id) { return get_agent_by_id(agent_id); }
  std::vector<Agent> find_agents(const std::optional<std::string>& name = std::nullopt) {
    return agents.find_agents(name);
  }
  Agent update_agent(std::string_view agent_id, const UpdateAgentArgs& args = {}) {
    return agents.update_agent(agent_id, args);
  }
  Agent patch_agent(std::string_view agent_id, const PatchAgentArgs& args = {}) {
    return agents.patch_agent(agent_id, args);
  }
  Agent update_agent_from_file(std::string_view agent_id, const std::filesystem::path& file_path,
                               const ArgMap& overrides = {}) {
    return agents.update_agent_from_file(agent_id, file_path, overrides);
  }
  void delete_agent(std::string_view agent_id) { agents.delete_agent(agent_id); }
  // The reply text, or with options.trace the AgentRunResult.
  RunAgentOutput run_agent(std::string_view agent_id, const std::string& message, RunAgentOptions options = {}) {
    return agents.run_agent(agent_id, message, std::move(options));
  }
  base::Json sync_langflow_agents(const std::optional<std::string>& base_url = std::nullopt,
                                  const std::optional<std::string>& api_key = std::nullopt) {
    return agents.sync_langflow_agents(base_url, api_key);
  }

  // --- tools and MCP servers: forwarded as they are ---------------------------
  template <class... A>
  Tool create_tool(A&&... args) { return tools.create_tool(std::forward<A>(args)...); }
  template <class... A>
  Tool create_tool_from_code(A&&... args) { return tools.create_tool_from_code(std::forward<A>(args)...); }
  std::vector<Tool> list_tools(const std::optional<std::string>& tool_type = std::nullopt) {
    return tools.list_tools(tool_type);
  }
  virtual Tool get_tool_by_id(std::string_view tool_id) { return tools.get_tool_by_id(tool_id); }
  Tool get_tool(std::string_view tool_id) { return get_tool_by_id(tool_id); }
  std::vector<Tool> find_tools(const std::string& name) { return tools.find_tools(name); }
  template <class... A>
  Tool update_tool(std::string_view tool_id, A&&... args) { return tools.update_tool(tool_id, std::forward<A>(args)...); }
  void delete_tool(std::string_view tool_id) { tools.delete_tool(tool_id); }
  base::Json get_tool_script(std::string_view tool_id) { return tools.get_tool_script(tool_id); }
  template <class... A>
  Tool update_tool_via_file(std::string_view tool_id, A&&... args) {
    return tools.update_tool_via_file(tool_id, std::forward<A>(args)...);
  }

  template <class... A>
  MCP create_mcp(A&&... args) { return mcps.create_mcp(std::forward<A>(args)...); }
  std::vector<MCP> list_mcps() { return mcps.list_mcps(); }
  virtual MCP get_mcp_by_id(std::string_view mcp_id) { return mcps.get_mcp_by_id(mcp_id); }
  MCP get_mcp(std::string_view mcp_id) { return get_mcp_by_id(mcp_id); }
  std::vector<MCP> find_mcps(const std::string& name) { return mcps.find_mcps(name); }

  template <class... A>
  MCP update_mcp(std::string_view mcp_id, A&&... args) { return mcps.update_mcp(mcp_id, std::forward<A>(args)...); }
  void delete_mcp(std::string_view mcp_id) { mcps.delete_mcp(mcp_id); }
  base::Json test_mcp_connection(const base::Json& config) { return mcps.test_mcp_connection(config); }
  base::Json test_mcp_connection_from_config(const base::Json& config) {
    return mcps.test_mcp_connection_from_config(config);
  }
  base::Json get_mcp_tools_from_config(const base::Json& config) { return mcps.get_mcp_tools_from_config(config); }


  // --- audio ------------------------------------------------------------------
  // The session the selected implementation builds (see audio_interface/registry.hpp).
  std::unique_ptr<AudioSession> create_audio_session(const AudioSessionArgs& args,
                                                     const AudioImplementation& implementation = {}) {
    return rovid_uve::create_audio_session(args, implementation);
  }

  // --- connectivity -----------------------------------------------------------
  // GET /health-check through the client's transport, as a typed outcome;
  // never throws for an ordinary error.
  DiagnosticsResult probe_diagnostics();
  // Whether the probe reports HEALTHY.
  bool ping() { return probe_diagnostics().status == DiagnosticsStatus::HEALTHY; }
};

}  // namespace rovid_uve
