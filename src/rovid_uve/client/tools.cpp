#include "rovid_uve/client/tools.hpp"

#include <exception>

#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "http/url.hpp"
#include "rovid_uve/client/detail/tools_internal.hpp"
#include "rovid_uve/utils/client_utils/api_items.hpp"

namespace rovid_uve {

base::logging::Logger& tools_logger() {
  static auto& logger = base::logging::get_logger("rovid_uve.tools");
  return logger;
}

namespace tools_detail {

std::string tool_path(std::string_view tool_id) {
  return std::string(TOOLS_ENDPOINT) + http::quote_path_segment(tool_id);
}

void require_mapping(const base::Json& data, std::string_view record) {
  if (!data.is_object()) {
    throw base::TypeError(std::string(record) + "() argument after ** must be a mapping, not " +
                          base::py_type_name(data));
  }
}

Tool tool_from_reply(const base::Json& data, ToolClient* client) {
  require_mapping(data, "ToolResponse");
  return Tool::from_response(ToolResponse::from_json(data), client);
}

}  // namespace tools_detail

ToolClient::ToolClient(const BaseClientOptions& options) : BaseClient(options) {}

std::vector<Tool> ToolClient::list_tools(const std::optional<std::string>& tool_type) {
  std::string path(TOOLS_ENDPOINT);
  if (tool_type && !tool_type->empty()) path += "?type=" + http::quote_plus(*tool_type);
  return client_utils::create_model_instances<Tool>(request("GET", path), this);
}

Tool ToolClient::get_tool_by_id(std::string_view tool_id) {
  return tools_detail::tool_from_reply(request("GET", tools_detail::tool_path(tool_id)), this);
}

std::vector<Tool> ToolClient::find_tools(const std::optional<std::string>& name) {
  auto tools = client_utils::create_model_instances<Tool>(request("GET", TOOLS_ENDPOINT), this);
  if (!name) return tools;
  return client_utils::find_by_name(tools, std::string_view(*name), false);
}

void ToolClient::delete_tool(std::string_view tool_id) { request("DELETE", tools_detail::tool_path(tool_id)); }

base::Json ToolClient::get_tool_script(std::string_view tool_id) {
  try {
    const base::Json data = request("GET", tools_detail::tool_path(tool_id) + "/script");
    if (!data.is_object()) {
      throw base::TypeError("Unexpected tool script response type: " + base::py_type_name(data));
    }
    const auto script = data.find("script");
    if (script != data.end() && base::py_truthy(*script)) return *script;
    const auto content = data.find("content");
    return content != data.end() ? *content : base::Json("");
  } catch (const std::exception& error) {
    tools_logger().error("Failed to get tool script for %s: %s", std::string(tool_id), std::string(error.what()));
    throw;
  }
}

}  // namespace rovid_uve
