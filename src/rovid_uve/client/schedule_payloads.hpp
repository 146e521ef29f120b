// The request builders of the schedule client: the list query and the
// five-field cron mapping of create and update bodies.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "base/json.hpp"
#include "rovid_uve/models/schedule.hpp"

namespace rovid_uve {

// Filters and paging of the schedule list; nothing is checked (the
// platform takes limits from 1 to 100 and defaults to 50 on page 1).
struct ScheduleListParams {
  std::optional<long long> limit;
  std::optional<long long> page;
  std::optional<std::string> agent_id;

  // limit, page, agent_id: each given one, unchanged.
  base::Json to_query_params() const;
};

// A schedule as callers may give it: none, the record, or a dynamic value
// (a mapping of cron fields or a cron line; anything else is refused).
using ScheduleSpec = std::variant<std::monostate, ScheduleConfig, base::Json>;

// The {"minute", "hour", "day_of_month", "month", "day_of_week"} mapping of
// a schedule, or none for none. TypeError "schedule must be ScheduleConfig,
// dict, or str, got <type>" for another kind of value; a cron line of
// another length than five fields fails as ScheduleConfig reads it.
std::optional<base::Json> normalize_schedule(const ScheduleSpec& schedule);

}  // namespace rovid_uve
