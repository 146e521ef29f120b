// Timing helpers shared by the step tree and the live renderer: reading a
// server time from an event value and a best-effort elapsed time from a pair
// of server times or, failing that, a pair of monotonic times.
#pragma once

#include <optional>

#include "base/json.hpp"

namespace rovid_uve {

// A number (booleans as 0 and 1) as seconds; a text that is a decimal
// floating-point literal (surrounding white space, a sign, single
// underscores between digits, an exponent, inf/infinity/nan in any case);
// none for anything else. Never fails.
std::optional<double> coerce_server_time(const base::Json& value);

// max(0, end - start) of the server times when both are present, else of
// the monotonic times when both are present, else none. Seconds; a
// difference that is not a number gives 0.
std::optional<double> calculate_timeline_duration(std::optional<double> start_server,
                                                  std::optional<double> end_server,
                                                  std::optional<double> start_monotonic,
                                                  std::optional<double> end_monotonic);

}  // namespace rovid_uve
