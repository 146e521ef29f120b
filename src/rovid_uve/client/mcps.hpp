// The REST client of the platform's MCP server records.
//
//   MCPClient mcps({.parent_client = &facade});      // shares the facade's session
//   auto all = mcps.list_mcps();
//   auto weather = mcps.find_mcps("weather");         // names containing it, any case
//   MCP m = mcps.get_mcp_by_id(id);
//   mcps.delete_mcp(id);
//
//   MCP made = mcps.create_mcp("files", "File access", {{"command", "fs-server"}});
//   mcps.update_mcp(made, {{"config", new_config}});      // PATCH with its transport
//   mcps.upsert_mcp("files", {.config = config});          // update or create
//   auto offered = mcps.get_mcp_tools(id);
//   auto result = mcps.test_mcp_connection(config);
//
// "Further named fields" are a JSON object whose members are sent in their
// order. Bodies come only from the payload builders: a create always has
// type "server" and a transport ("stdio" unless given); an update lays the
// caller's fields over the current record.
//
// Every operation runs on the caller's thread and sends its requests one
// after another; nothing about MCP servers is kept between calls. Ids go
// into the path as one percent-encoded segment. Every server returned is an
// MCP handle bound to this client. The operations log to "rovid_uve.mcps".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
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

// What upsert_mcp is given: an MCP handle, a text (a UUID is an id, any
// other text a name), or a dynamic value, whose text is taken as text and
// any other kind refused ("Invalid identifier type: int").
class MCPIdentifier {
 public:
  MCPIdentifier(const char* text) : value_(std::string(text)) {}       // NOLINT: implicit by design
  MCPIdentifier(std::string text) : value_(std::move(text)) {}        // NOLINT
  MCPIdentifier(std::string_view text) : value_(std::string(text)) {}  // NOLINT
  MCPIdentifier(MCP mcp) : value_(std::move(mcp)) {}                  // NOLINT
  explicit MCPIdentifier(base::Json value);

  const std::variant<std::string, MCP, base::Json>& value() const noexcept { return value_; }

 private:
  std::variant<std::string, MCP, base::Json> value_;
};

struct MCPUpsertOptions {
  std::optional<std::string> description;  // absent: not sent
  std::optional<base::Json> config;        // absent: not sent (null and {} are sent)
  base::Json fields = base::Json::object();
};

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

  // POST /mcps/ with the create payload, then GET /mcps/<new id>: name
  // (trimmed), type "server", transport (the field `transport`, else
  // "stdio"), description (trimmed, when not empty), config (when not
  // empty), then the further fields but `type`. ValueError "Backend did not
  // return id" when the reply names no id.
  MCP create_mcp(const std::string& name, const std::optional<std::string>& description = std::nullopt,
                 const base::Json& config = nullptr, const base::Json& fields = base::Json::object());

  // PUT when the fields name all of name, transport and config, else PATCH,
  // to /mcps/<id>. The body is cut from the full update payload (the current
  // record, fetched or the handle given, with the fields laid over it): PUT
  // sends it whole; PATCH sends the given fields' entries, then type, then
  // transport when config is given without it. No fields: PATCH {} without
  // fetching. A handle without an id: ValueError "MCP instance has no id;
  // cannot update.".
  MCP update_mcp(std::string_view mcp_id, const base::Json& fields = base::Json::object());
  MCP update_mcp(const MCP& mcp, const base::Json& fields = base::Json::object());

  // A handle with an id, or a UUID text, updates that record; a name
  // updates the one tenant-owned record of exactly that name (letter case
  // ignored) and otherwise creates a tenant-owned one; shared records are
  // never changed. ValueError for an ambiguous name and for an identifier of
  // another kind.
  MCP upsert_mcp(const MCPIdentifier& identifier, const MCPUpsertOptions& options = {});

  // --- connections -------------------------------------------------------------
  // POST /mcps/connect with the configuration; the answer's data as it is.
  // Failures are logged ("Failed to test MCP connection: ...") and rethrown.
  base::Json test_mcp_connection(const base::Json& config);
  base::Json test_mcp_connection_from_config(const base::Json& config);

  // GET /mcps/<id>/tools: a list answer as it is, a mapping's "tools" (an
  // empty list when that is empty or null), an empty list for no content;
  // any other answer gives an empty list and a warning.
  base::Json get_mcp_tools(std::string_view mcp_id);

  // POST /mcps/connect/tools with the configuration: a mapping's "tools"
  // (an empty list when missing or empty), an empty list for no content; any
  // other answer fails. Failures are logged ("Failed to get MCP tools from
  // config: ...") and rethrown.
  base::Json get_mcp_tools_from_config(const base::Json& config);

 private:
  MCP send_update(std::string_view mcp_id, const MCP* current, const base::Json& fields);
  MCP do_upsert_update(const std::string& mcp_id, const std::optional<std::string>& name,
                       const MCPUpsertOptions& options);
  MCP upsert_by_name(const std::string& name, const MCPUpsertOptions& options);
};

}  // namespace rovid_uve
