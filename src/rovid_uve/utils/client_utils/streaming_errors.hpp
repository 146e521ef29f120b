// What a failure while an event stream is read turns into.
//
// Every record goes to the logger "rovid_uve.client_utils" at error level.
// A time-out of any phase becomes AgentTimeoutError(timeout, agent name),
// with 30.0 seconds when no time-out (or zero) was given; a closed stream,
// a connection failure and every other failure are logged and rethrown
// unchanged (the very same exception object).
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

// Logs `e` and raises what the stream's consumer sees. `timeout_seconds` is
// a number (or null for none); it keeps its form in the message (120 reads
// 120, 120.0 reads 120.0).
[[noreturn]] void _handle_streaming_error(std::exception_ptr e, const base::Json& timeout_seconds = nullptr,
                                          const std::optional<std::string>& agent_name = std::nullopt);

}  // namespace rovid_uve
