#include "rovid_uve/client/schedule_payloads.hpp"

#include "base/errors.hpp"
#include "base/pyrepr.hpp"

namespace rovid_uve {

base::Json ScheduleListParams::to_query_params() const {
  base::Json params = base::Json::object();
  if (limit) params["limit"] = *limit;
  if (page) params["page"] = *page;
  if (agent_id) params["agent_id"] = *agent_id;
  return params;
}

std::optional<base::Json> normalize_schedule(const ScheduleSpec& schedule) {
  if (std::holds_alternative<std::monostate>(schedule)) return std::nullopt;
  if (const auto* config = std::get_if<ScheduleConfig>(&schedule)) return config->to_json();
  const base::Json& value = std::get<base::Json>(schedule);
  if (value.is_null()) return std::nullopt;
  if (value.is_object()) return ScheduleConfig::from_json(value).to_json();
  if (value.is_string()) return ScheduleConfig::from_cron_string(value.get<std::string>()).to_json();
  throw base::TypeError("schedule must be ScheduleConfig, dict, or str, got " + base::py_type_name(value));
}

}  // namespace rovid_uve
