#include "rovid_uve/mcps/mcp.hpp"

#include "base/errors.hpp"
#include "base/pyrepr.hpp"

namespace rovid_uve {

namespace {

base::Json optional_text(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json(nullptr);
}

}  // namespace

MCP::MCP(std::string mcp_name, std::optional<std::string> mcp_id) : id(std::move(mcp_id)), name(std::move(mcp_name)) {
  if (name.empty() && (!id || id->empty())) {
    throw base::ValueError("At least one of 'name' or 'id' must be provided");
  }
}

MCP MCP::from_response(const MCPResponse& response, MCPClient* client) {
  MCP mcp(response.name, response.id);
  mcp.account_id = response.account_id;
  mcp.description = response.description;
  mcp.transport = response.transport;
  mcp.config = response.config.value_or(nullptr);
  mcp.metadata = response.metadata.value_or(nullptr);
  mcp.authentication = response.authentication.value_or(nullptr);
  if (client != nullptr) mcp.client_ = client;
  return mcp;
}

std::optional<Attribute> MCP::get_attribute(std::string_view attribute) const {
  const auto of = [](base::Json value) { return std::optional<Attribute>(Attribute::of(std::move(value))); };
  if (attribute == "id") return of(optional_text(id));
  if (attribute == "name") return of(has_name() ? base::Json(name) : base::Json(nullptr));
  if (attribute == "account_id") return of(optional_text(account_id));
  if (attribute == "description") return of(optional_text(description));
  if (attribute == "transport") return of(optional_text(transport));
  if (attribute == "config") return of(config);
  if (attribute == "metadata") return of(metadata);
  if (attribute == "authentication") return of(authentication);
  return std::nullopt;
}

std::vector<std::string> MCP::declared_fields() const {
  return {"id", "name", "account_id", "description", "transport", "config", "metadata", "authentication"};
}

std::string MCP::repr() const {
  return "MCP(name=" + base::py_repr(has_name() ? base::Json(name) : base::Json(nullptr)) +
         ", id=" + base::py_repr(optional_text(id)) + ")";
}

}  // namespace rovid_uve
