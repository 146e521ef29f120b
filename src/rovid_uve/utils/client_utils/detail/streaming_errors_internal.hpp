// Turning a failure while an event stream is read into what the stream's
// consumer sees.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through streaming_errors.hpp.
#pragma once

#include "rovid_uve/utils/client_utils/streaming_errors.hpp"

namespace rovid_uve {

// Logs `e` and raises what the stream's consumer sees. `timeout_seconds` is
// a number (or null for none); it keeps its form in the message (120 reads
// 120, 120.0 reads 120.0).
[[noreturn]] void _handle_streaming_error(std::exception_ptr e, const base::Json& timeout_seconds = nullptr,
                                          const std::optional<std::string>& agent_name = std::nullopt);

}  // namespace rovid_uve
