// The tool client's own steps: paths, reply records, the payload builders
// of creation and update, the tool-file readers and the temporary source
// file of an upload. Internal to the tool client.
#pragma once

#include <string>
#include <string_view>

#include "base/json.hpp"
#include "rovid_uve/tools/tool.hpp"

namespace rovid_uve {
class ToolClient;
}

namespace rovid_uve::tools_detail {

// "/tools/" followed by the id as one percent-encoded segment.
std::string tool_path(std::string_view tool_id);

// TypeError unless the reply data is a JSON object (`record` names the
// record in the message).
void require_mapping(const base::Json& data, std::string_view record);

// The bound handle made of one tool record.
Tool tool_from_reply(const base::Json& data, ToolClient* client);

}  // namespace rovid_uve::tools_detail
