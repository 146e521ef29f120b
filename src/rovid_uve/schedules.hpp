// The schedules package: the handles the schedule client returns.
#pragma once

#include <array>
#include <string_view>

#include "rovid_uve/schedules/base.hpp"

namespace rovid_uve::schedules {

inline constexpr std::array<std::string_view, 4> kExports = {"Schedule", "ScheduleListResult", "ScheduleRun",
                                                             "ScheduleRunListResult"};

}  // namespace rovid_uve::schedules
