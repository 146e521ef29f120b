// The MCP server handle: an MCP server as an agent definition names it and,
// once it is on the platform, as the MCP client returns it.
//
//   MCP files("files");                         // by name, not deployed
//   MCP known = MCP::from_id(id);               // by id alone, no name
//   MCP m = mcps.get_mcp_by_id(id);             // bound to `mcps`
//
// A handle needs a name or an id. An empty `name` means the handle has none
// (one made from an id alone). Its attributes are readable by name
// (ObjectView) so that reference lists can hold it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/models/mcp.hpp"
#include "rovid_uve/utils/client_utils/api_items.hpp"
#include "rovid_uve/utils/resource_object.hpp"

namespace rovid_uve {

class MCPClient;

class MCP : public ObjectView {
 public:
  // ValueError "At least one of 'name' or 'id' must be provided" when both
  // are empty.
  explicit MCP(std::string name, std::optional<std::string> id = std::nullopt);
  static MCP from_id(std::string id) { return MCP(std::string(), std::move(id)); }

  // From the platform's record: name, id, account_id, description,
  // transport, config, metadata and authentication; bound to `client` when
  // one is given.
  static MCP from_response(const MCPResponse& response, MCPClient* client = nullptr);

  std::optional<std::string> id;  // none until deployed
  std::string name;               // empty: no name
  std::optional<std::string> account_id;  // none for a shared server
  std::optional<std::string> description;
  std::optional<std::string> transport;
  base::Json config;          // a JSON object, or null
  base::Json metadata;        // a JSON object, or null
  base::Json authentication;  // a JSON object, or null

  bool has_name() const noexcept { return !name.empty(); }

  // The client this server was fetched through, or null.
  MCPClient* client() const noexcept { return client_; }
  MCP& set_client(MCPClient* client) noexcept {
    client_ = client;
    return *this;
  }

  // ObjectView: the fields above by name (`name` null when there is none).
  std::string class_name() const override { return "MCP"; }
  std::optional<Attribute> get_attribute(std::string_view attribute) const override;
  std::vector<std::string> declared_fields() const override;
  std::string repr() const override;

 private:
  MCPClient* client_ = nullptr;
};

template <>
struct client_utils::ResponseRecordOf<MCP> {
  using type = MCPResponse;
};

}  // namespace rovid_uve
