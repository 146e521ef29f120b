// The MCP client's own steps: paths, reply records and the payload
// builders of creation and update. Internal to the MCP client.
#pragma once

#include <string>
#include <string_view>

#include "base/json.hpp"
#include "rovid_uve/mcps/mcp.hpp"

namespace rovid_uve {
class MCPClient;
}

namespace rovid_uve::mcps_detail {

// "/mcps/" followed by the id as one percent-encoded segment.
std::string mcp_path(std::string_view mcp_id);

// The bound handle made of one MCP record; TypeError unless the data is a
// JSON object.
MCP mcp_from_reply(const base::Json& data, MCPClient* client);

}  // namespace rovid_uve::mcps_detail
