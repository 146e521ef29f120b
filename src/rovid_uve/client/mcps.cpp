#include "rovid_uve/client/mcps.hpp"

#include <exception>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "base/pytext.hpp"
#include "base/pyrepr.hpp"
#include "http/url.hpp"
#include "rovid_uve/client/detail/mcps_internal.hpp"
#include "rovid_uve/config/constants.hpp"
#include "rovid_uve/utils/client_utils/api_items.hpp"
#include "rovid_uve/utils/resource_refs.hpp"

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

namespace {

bool has_member(const base::Json& object, std::string_view key) {
  return object.is_object() && object.find(key) != object.end();
}

}  // namespace

base::Json build_create_payload(std::string_view name, const std::optional<std::string>& description,
                                const base::Json& transport, const base::Json& config, const base::Json& fields) {
  base::Json payload = base::Json::object();
  payload["name"] = base::pytext::strip(name);
  payload["type"] = DEFAULT_MCP_TYPE;
  payload["transport"] = transport;
  if (description && !description->empty()) payload["description"] = base::pytext::strip(*description);
  if (base::py_truthy(config)) payload["config"] = config;
  client_utils::add_kwargs_to_payload(payload, fields, {"type"});
  return payload;
}

base::Json build_update_payload(const MCP& current_mcp, const base::Json& name, const base::Json& description,
                                const base::Json& fields) {
  base::Json payload = base::Json::object();
  if (!name.is_null()) {
    payload["name"] = name;
  } else {
    payload["name"] = current_mcp.has_name() ? base::Json(current_mcp.name) : base::Json(nullptr);
  }
  payload["type"] = DEFAULT_MCP_TYPE;
  if (has_member(fields, "transport")) {
    payload["transport"] = fields.at("transport");
  } else {
    payload["transport"] = current_mcp.transport ? base::Json(*current_mcp.transport) : base::Json(nullptr);
  }
  if (!description.is_null()) {
    payload["description"] = base::pytext::strip(base::pytext::text_form(description));
  } else if (current_mcp.description && !current_mcp.description->empty()) {
    payload["description"] = *current_mcp.description;
  }
  if (has_member(fields, "config")) {
    payload["config"] = fields.at("config");
  } else if (base::py_truthy(current_mcp.config)) {
    payload["config"] = current_mcp.config;
  }
  client_utils::add_kwargs_to_payload(payload, fields, {"config", "transport"});
  return payload;
}

bool is_full_replacement(const base::Json& fields) {
  return has_member(fields, "name") && has_member(fields, "transport") && has_member(fields, "config");
}

base::Json update_body(bool full_replacement, const base::Json& full_payload, const base::Json& fields) {
  if (full_replacement) return full_payload;
  base::Json body = base::Json::object();
  if (fields.is_object()) {
    for (const auto& [key, value] : fields.items()) {
      const auto entry = full_payload.find(key);
      if (entry != full_payload.end()) body[key] = *entry;
    }
  }
  body["type"] = full_payload.at("type");
  if (has_member(fields, "config") && !has_member(fields, "transport")) {
    body["transport"] = full_payload.at("transport");
  }
  return body;
}

}  // namespace mcps_detail

namespace {

namespace md = mcps_detail;

base::Json pop(base::Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return nullptr;
  base::Json value = std::move(*it);
  object.erase(it);
  return value;
}

}  // namespace

MCPIdentifier::MCPIdentifier(base::Json value) {
  if (value.is_string()) {
    value_ = value.get<std::string>();
  } else {
    value_ = std::move(value);
  }
}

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

MCP MCPClient::create_mcp(const std::string& name, const std::optional<std::string>& description,
                          const base::Json& config, const base::Json& fields) {
  base::Json rest = fields.is_object() ? fields : base::Json::object();
  base::Json transport = rest.contains("transport") ? pop(rest, "transport") : base::Json(DEFAULT_MCP_TRANSPORT);
  const base::Json payload = md::build_create_payload(name, description, transport, config, rest);
  const std::string fetch_path = std::string(MCPS_ENDPOINT) + "{id}";
  return md::mcp_from_reply(post_then_fetch("id", MCPS_ENDPOINT, fetch_path, {.json = payload}), this);
}

MCP MCPClient::update_mcp(std::string_view mcp_id, const base::Json& fields) {
  return send_update(mcp_id, nullptr, fields);
}

MCP MCPClient::update_mcp(const MCP& mcp, const base::Json& fields) {
  if (!mcp.id || mcp.id->empty()) throw base::ValueError("MCP instance has no id; cannot update.");
  return send_update(*mcp.id, &mcp, fields);
}

MCP MCPClient::send_update(std::string_view mcp_id, const MCP* current, const base::Json& fields) {
  const std::string path = md::mcp_path(mcp_id);
  if (fields.is_null() || fields.empty()) {
    return md::mcp_from_reply(request("PATCH", path, {.json = base::Json::object()}), this);
  }
  const bool full = md::is_full_replacement(fields);
  std::optional<MCP> fetched;
  if (current == nullptr) {
    fetched.emplace(get_mcp_by_id(mcp_id));
    current = &*fetched;
  }
  base::Json rest = fields;
  base::Json name = pop(rest, "name");
  base::Json description = pop(rest, "description");
  const base::Json payload = md::build_update_payload(*current, name, description, rest);
  const base::Json body = md::update_body(full, payload, fields);
  return md::mcp_from_reply(request(full ? "PUT" : "PATCH", path, {.json = body}), this);
}

// --- upsert -------------------------------------------------------------------

MCP MCPClient::upsert_mcp(const MCPIdentifier& identifier, const MCPUpsertOptions& options) {
  std::optional<std::string> text;
  if (const auto* mcp = std::get_if<MCP>(&identifier.value())) {
    if (mcp->id && !mcp->id->empty()) {
      mcps_logger().info("Updating MCP by instance: %s",
                         mcp->has_name() ? base::Json(mcp->name) : base::Json(nullptr));
      return do_upsert_update(*mcp->id, mcp->has_name() ? std::optional<std::string>(mcp->name) : std::nullopt,
                              options);
    }
    if (!mcp->has_name()) throw base::ValueError("Invalid identifier type: NoneType");
    text = mcp->name;
  } else if (const auto* given = std::get_if<std::string>(&identifier.value())) {
    text = *given;
  } else {
    throw base::ValueError("Invalid identifier type: " +
                           base::py_type_name(std::get<base::Json>(identifier.value())));
  }
  if (is_uuid(*text)) {
    mcps_logger().info("Updating MCP by ID: %s", *text);
    const MCP existing = get_mcp_by_id(*text);
    return do_upsert_update(*text, existing.has_name() ? std::optional<std::string>(existing.name) : std::nullopt,
                            options);
  }
  return upsert_by_name(*text, options);
}

MCP MCPClient::upsert_by_name(const std::string& name, const MCPUpsertOptions& options) {
  const std::vector<MCP> all_mcps = list_mcps();
  const std::string wanted = base::pytext::lower(name);
  std::size_t existing = 0;
  std::vector<const MCP*> tenant_matches;
  for (const auto& mcp : all_mcps) {
    if (base::pytext::lower(mcp.name) != wanted) continue;
    ++existing;
    if (mcp.account_id) tenant_matches.push_back(&mcp);
  }
  if (tenant_matches.size() == 1) {
    mcps_logger().info("Updating tenant-owned MCP: %s", name);
    return do_upsert_update(tenant_matches.front()->id.value_or(""), name, options);
  }
  if (tenant_matches.size() > 1) {
    throw base::ValueError("Multiple tenant-owned MCPs found with name '" + name + "'");
  }
  if (existing > 0) mcps_logger().info("Only shared MCPs found for '%s'; creating tenant-owned copy", name);
  mcps_logger().info("Creating new MCP: %s", name);
  return create_mcp(name, options.description, options.config.value_or(nullptr), options.fields);
}

MCP MCPClient::do_upsert_update(const std::string& mcp_id, const std::optional<std::string>& name,
                                const MCPUpsertOptions& options) {
  base::Json update_kwargs = options.fields.is_object() ? options.fields : base::Json::object();
  if (name) update_kwargs["name"] = *name;
  if (options.description) update_kwargs["description"] = *options.description;
  if (options.config) update_kwargs["config"] = *options.config;
  return update_mcp(mcp_id, update_kwargs);
}

// --- connections --------------------------------------------------------------

base::Json MCPClient::test_mcp_connection(const base::Json& config) {
  try {
    return request("POST", MCPS_CONNECT_ENDPOINT, {.json = config});
  } catch (const std::exception& error) {
    mcps_logger().error("Failed to test MCP connection: %s", std::string(error.what()));
    throw;
  }
}

base::Json MCPClient::test_mcp_connection_from_config(const base::Json& config) { return test_mcp_connection(config); }

base::Json MCPClient::get_mcp_tools(std::string_view mcp_id) {
  const base::Json data = request("GET", md::mcp_path(mcp_id) + "/tools");
  if (data.is_null()) return base::Json::array();
  if (data.is_array()) return data;
  if (data.is_object()) {
    const auto tools = data.find("tools");
    if (tools != data.end()) return base::py_truthy(*tools) ? *tools : base::Json::array();
    base::Json keys = base::Json::array();
    for (const auto& [key, value] : data.items()) keys.push_back(key);
    mcps_logger().warning("Unexpected MCP tools response keys %s; returning empty list", base::py_repr(keys));
    return base::Json::array();
  }
  mcps_logger().warning("Unexpected MCP tools response type %s; returning empty list", base::py_type_name(data));
  return base::Json::array();
}

base::Json MCPClient::get_mcp_tools_from_config(const base::Json& config) {
  try {
    const base::Json data = request("POST", MCPS_CONNECT_TOOLS_ENDPOINT, {.json = config});
    if (data.is_null()) return base::Json::array();
    if (!data.is_object()) {
      throw base::TypeError("Unexpected MCP tools response type: " + base::py_type_name(data));
    }
    const auto tools = data.find("tools");
    return tools != data.end() && base::py_truthy(*tools) ? *tools : base::Json::array();
  } catch (const std::exception& error) {
    mcps_logger().error("Failed to get MCP tools from config: %s", std::string(error.what()));
    throw;
  }
}

}  // namespace rovid_uve
