// Agent-to-agent event helpers of the local agent runtime's streams.
#pragma once

#include <array>
#include <string_view>

#include "rovid_uve/utils/a2a/event_processor.hpp"

namespace rovid_uve::a2a {

// The package's public names, in their listed order.
inline constexpr auto kPublicNames = std::to_array<std::string_view>({
    "A2AEventStreamProcessor", "EVENT_TYPE_ERROR",       "EVENT_TYPE_FINAL_RESPONSE",
    "EVENT_TYPE_STATUS_UPDATE", "EVENT_TYPE_TOOL_CALL",   "EVENT_TYPE_TOOL_RESULT",
    "extract_final_response",  "get_event_type",         "is_error_event",
    "is_tool_event",
});

using rovid_uve::A2AEventStreamProcessor;
using rovid_uve::EVENT_TYPE_ERROR;
using rovid_uve::EVENT_TYPE_FINAL_RESPONSE;
using rovid_uve::EVENT_TYPE_STATUS_UPDATE;
using rovid_uve::EVENT_TYPE_TOOL_CALL;
using rovid_uve::EVENT_TYPE_TOOL_RESULT;
using rovid_uve::extract_final_response;
using rovid_uve::get_event_type;
using rovid_uve::is_error_event;
using rovid_uve::is_tool_event;

}  // namespace rovid_uve::a2a
