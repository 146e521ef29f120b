// The REST client of the platform's MCP server records.
//
//   MCPClient mcps({.parent_client = &facade});      // shares the facade's session
//   auto all = mcps.list_mcps();
//   auto weather = mcps.find_mcps("weather");         // names containing it, any case
//   MCP m = mcps.get_mcp_by_id(id);
//   mcps.delete_mcp(id);
//
// Every operation runs on the caller's thread and sends its requests one
// after another; nothing about MCP servers is kept between calls. Ids go
// into the path as one percent-encoded segment. Every server returned is an
// MCP handle bound to this client. The operations log to "rovid_uve.mcps".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/mcps/mcp.hpp"

namespace base::logging {
class Logger;
}

namespace rovid_uve {

inline constexpr std::string_view MCPS_ENDPOINT = "/mcps/";
inline constexpr std::string_view MCPS_CONNECT_ENDPOINT = "/mcps/connect";
inline constexpr std::string_view MCPS_CONNECT_TOOLS_ENDPOINT = "/mcps/connect/tools";

// The logger "rovid_uve.mcps".
base::logging::Logger& mcps_logger();

class MCPClient : public BaseClient {
 public:
  explicit MCPClient(const BaseClientOptions& options = {});

  // GET /mcps/.
  std::vector<MCP> list_mcps();

  // GET /mcps/<id>.
  MCP get_mcp_by_id(std::string_view mcp_id);

  // The whole collection (GET /mcps/, never filtered by the platform),
  // narrowed to the servers whose name contains `name`, letter case
  // ignored; every server for a null or empty name.
  std::vector<MCP> find_mcps(const std::optional<std::string>& name = std::nullopt);

  // DELETE /mcps/<id>; whatever the platform answers is dropped.
  void delete_mcp(std::string_view mcp_id);
};

}  // namespace rovid_uve
