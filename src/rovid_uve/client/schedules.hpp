// The REST client of schedules and of the runs they start, and the
// per-agent view of it.
//
//   ScheduleClient& schedules = client.schedules;
//   Schedule s = schedules.create("agent-id", "Morning digest", ScheduleSpec(base::Json("0 9 * * 1-5")));
//   schedules.update(s.id, {.schedule = ScheduleConfig{.hour = "10"}});
//   for (const ScheduleRun& run : schedules.list_runs("agent-id", {.schedule_id = s.id})) ...
//
// Cron fields are UTC and count days of the week from Monday (0). Handles
// come back bound to this client, which must outlive their use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rovid_uve/client/base.hpp"
#include "rovid_uve/client/schedule_payloads.hpp"
#include "rovid_uve/schedules/base.hpp"

namespace rovid_uve {

class Agent;

struct ScheduleRunsQuery {
  std::optional<std::string> schedule_id;
  std::optional<std::string> status;
  std::optional<long long> limit;
  std::optional<long long> page;
};

class ScheduleClient : public BaseClient {
 public:
  using BaseClient::BaseClient;

  // GET /agents/schedules with limit, page and agent_id as given.
  ScheduleListResult list(const ScheduleListParams& params = {});
  // NotFoundError "Schedule not found: <id>" when the answer holds no data.
  Schedule get(std::string_view schedule_id);
  // POST /agents/<agent>/schedule, then reads the new schedule back.
  // ValueError "schedule is required" for no schedule.
  Schedule create(std::string_view agent_id, std::string_view input, const ScheduleSpec& schedule);
  // Reads the schedule, then replaces it whole: a given input or schedule
  // wins, the current one fills in the other.
  Schedule update(std::string_view schedule_id, const ScheduleUpdate& changes = {});
  void delete_(std::string_view schedule_id);
  // GET /agents/<agent>/runs?run_type=schedule[&schedule_id][&status][&limit][&page]
  ScheduleRunListResult list_runs(std::string_view agent_id, const ScheduleRunsQuery& query = {});
  ScheduleRunResult get_run_result(std::string_view agent_id, std::string_view run_id);
};

// One agent's schedules: each call goes to the schedule client, with the
// agent's current id where the operation is scoped to an agent.
class AgentScheduleManager {
 public:
  AgentScheduleManager(const Agent& agent, ScheduleClient& client) : agent_(&agent), client_(&client) {}

  ScheduleListResult list(std::optional<long long> limit = std::nullopt, std::optional<long long> page = std::nullopt);
  Schedule create(std::string_view input, const ScheduleSpec& schedule);
  Schedule get(std::string_view schedule_id) { return client_->get(schedule_id); }
  Schedule update(std::string_view schedule_id, const ScheduleUpdate& changes = {}) {
    return client_->update(schedule_id, changes);
  }
  void delete_(std::string_view schedule_id) { client_->delete_(schedule_id); }
  ScheduleRunListResult list_runs(std::optional<std::string> schedule_id = std::nullopt,
                                  const ScheduleRunsFilter& filter = {});

 private:
  std::string agent_id() const;

  const Agent* agent_;
  ScheduleClient* client_;
};

}  // namespace rovid_uve
