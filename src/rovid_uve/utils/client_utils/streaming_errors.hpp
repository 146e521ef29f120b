// What a failure while an event stream is read turns into.
//
// Every record goes to the logger "rovid_uve.client_utils" at error level.
// A time-out of any phase becomes AgentTimeoutError(timeout, agent name),
// with 30.0 seconds when no time-out (or zero) was given; a closed stream,
// a connection failure and every other failure are logged and rethrown
// unchanged (the very same exception object). The handling itself is
// internal (detail/streaming_errors_internal.hpp).
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace rovid_uve {

// The logger every stream failure is written to.
inline constexpr std::string_view kClientUtilsLogger = "rovid_uve.client_utils";

// The time-out an AgentTimeoutError reports when the stream was given none.
inline constexpr double kDefaultStreamTimeoutSeconds = 30.0;

}  // namespace rovid_uve
