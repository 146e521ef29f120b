// The REST client of the platform's tools.
//
//   ToolClient tools({.parent_client = &facade});   // shares the facade's session
//   auto all = tools.list_tools();                   // every tool, bound handles
//   auto calcs = tools.find_tools("calc");           // names containing "calc", any case
//   Tool t = tools.get_tool_by_id(id);
//   std::string code = tools.get_tool_script(id).get<std::string>();
//   tools.delete_tool(id);
//
// Every operation runs on the caller's thread and sends its requests one
// after another; nothing about tools is kept between calls. Ids go into the
// path as one percent-encoded segment. Every tool returned is a Tool handle
// bound to this client. The operations log to "rovid_uve.tools".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/tools/tool.hpp"

namespace base::logging {
class Logger;
}

namespace rovid_uve {

inline constexpr std::string_view TOOLS_ENDPOINT = "/tools/";
inline constexpr std::string_view TOOLS_UPLOAD_ENDPOINT = "/tools/upload";
inline constexpr std::string_view TOOLS_UPLOAD_BY_ID_ENDPOINT_FMT = "/tools/{tool_id}/upload";

// The logger "rovid_uve.tools".
base::logging::Logger& tools_logger();

class ToolClient : public BaseClient {
 public:
  explicit ToolClient(const BaseClientOptions& options = {});

  // GET /tools/, with "?type=<tool_type>" when a non-empty type is given.
  std::vector<Tool> list_tools(const std::optional<std::string>& tool_type = std::nullopt);

  // GET /tools/<id>.
  Tool get_tool_by_id(std::string_view tool_id);

  // The whole collection (GET /tools/, never filtered by the platform),
  // narrowed to the tools whose name contains `name`, letter case ignored;
  // every tool for a null or empty name.
  std::vector<Tool> find_tools(const std::optional<std::string>& name = std::nullopt);

  // DELETE /tools/<id>; whatever the platform answers is dropped.
  void delete_tool(std::string_view tool_id);

  // GET /tools/<id>/script: the reply's "script" when it is set and not
  // empty, else its "content" as it stands ("" when absent, null when
  // null). Any failure is logged ("Failed to get tool script for <id>: ...")
  // and rethrown unchanged.
  base::Json get_tool_script(std::string_view tool_id);
};

}  // namespace rovid_uve
