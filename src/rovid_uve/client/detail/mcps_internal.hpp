// The MCP client's own steps: paths, reply records and the payload
// builders of creation and update. Internal to the MCP client.
#pragma once

#include <string>
#include <optional>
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

namespace rovid_uve::mcps_detail {

// The create body: name (trimmed), type "server", transport, description
// (trimmed, when not empty), config (when not empty), then every further
// field but `type`.
base::Json build_create_payload(std::string_view name, const std::optional<std::string>& description,
                                const base::Json& transport, const base::Json& config, const base::Json& fields);

// The full update: name (as given, else the current one), type "server",
// transport (the field, else the current one), description (trimmed, else
// the current non-empty one), config (the field, else the current non-empty
// one), then every further field but config and transport. `name` and
// `description` null: keep the current ones.
base::Json build_update_payload(const MCP& current_mcp, const base::Json& name, const base::Json& description,
                                const base::Json& fields);

// The body an update sends for the given fields: the full payload for PUT;
// for PATCH the given fields' entries, type, and the transport beside a
// config given alone.
base::Json update_body(bool full_replacement, const base::Json& full_payload, const base::Json& fields);

// True when the field names include all of name, transport and config.
bool is_full_replacement(const base::Json& fields);

}  // namespace rovid_uve::mcps_detail
