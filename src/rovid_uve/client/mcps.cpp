#include "rovid_uve/client/mcps.hpp"

#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "http/url.hpp"
#include "rovid_uve/client/detail/mcps_internal.hpp"
#include "rovid_uve/utils/client_utils/api_items.hpp"

namespace rovid_uve {

base::logging::Logger& mcps_logger() {
  static auto& logger = base::logging::get_logger("rovid_uve.mcps");
  return logger;
}

namespace mcps_detail {

std::string mcp_path(std::string_view mcp_id) {
  return std::string(MCPS_ENDPOINT) + http::quote_path_segment(mcp_id);
}

MCP mcp_from_reply(const base::Json& data, MCPClient* client) {
  if (!data.is_object()) {
    throw base::TypeError("MCPResponse() argument after ** must be a mapping, not " + base::py_type_name(data));
  }
  return MCP::from_response(MCPResponse::from_json(data), client);
}

}  // namespace mcps_detail

MCPClient::MCPClient(const BaseClientOptions& options) : BaseClient(options) {}

std::vector<MCP> MCPClient::list_mcps() {
  return client_utils::create_model_instances<MCP>(request("GET", MCPS_ENDPOINT), this);
}

MCP MCPClient::get_mcp_by_id(std::string_view mcp_id) {
  return mcps_detail::mcp_from_reply(request("GET", mcps_detail::mcp_path(mcp_id)), this);
}

std::vector<MCP> MCPClient::find_mcps(const std::optional<std::string>& name) {
  auto mcps = list_mcps();
  if (!name) return mcps;
  return client_utils::find_by_name(mcps, std::string_view(*name), false);
}

void MCPClient::delete_mcp(std::string_view mcp_id) { request("DELETE", mcps_detail::mcp_path(mcp_id)); }

}  // namespace rovid_uve
