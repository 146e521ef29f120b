#include "rovid_uve/schedules/base.hpp"

#include "base/pyrepr.hpp"
#include "rovid_uve/client/schedules.hpp"

namespace rovid_uve {

Schedule Schedule::from_response(const ScheduleResponse& response, ScheduleClient* client) {
  Schedule schedule(response.id);
  schedule.next_run_time = response.next_run_time;
  schedule.time_until_next_run = response.time_until_next_run;
  schedule.metadata = response.metadata;
  schedule.created_at = response.created_at;
  schedule.updated_at = response.updated_at;
  schedule._client = client;
  return schedule;
}

std::optional<std::string> Schedule::agent_id() const {
  return metadata ? std::optional<std::string>(metadata->agent_id) : std::nullopt;
}

std::optional<std::string> Schedule::input() const {
  return metadata ? std::optional<std::string>(metadata->input) : std::nullopt;
}

std::optional<ScheduleConfig> Schedule::schedule_config() const {
  return metadata ? std::optional<ScheduleConfig>(metadata->schedule) : std::nullopt;
}

ScheduleClient& Schedule::client_or_throw() const {
  if (_client == nullptr) throw base::RuntimeError(std::string(kScheduleClientRequiredMsg));
  return *_client;
}

Schedule Schedule::update(const ScheduleUpdate& changes) const {
  return client_or_throw().update(id, changes);
}

void Schedule::delete_() const { client_or_throw().delete_(id); }

ScheduleRunListResult Schedule::list_runs(const ScheduleRunsFilter& filter) const {
  ScheduleClient& client = client_or_throw();
  const auto agent = agent_id();
  if (!agent) throw base::ValueError("Schedule has no agent_id");
  return client.list_runs(*agent, {.schedule_id = id, .status = filter.status, .limit = filter.limit, .page = filter.page});
}

std::string Schedule::repr() const {
  std::string out = "Schedule(id=" + base::py_repr(id);
  if (const auto agent = agent_id()) out += ", agent_id=" + base::py_repr(*agent);
  if (next_run_time) out += ", next_run_time=" + base::py_repr(*next_run_time);
  if (time_until_next_run) out += ", time_until_next_run=" + base::py_repr(*time_until_next_run);
  if (created_at) out += ", created_at=" + created_at->repr();
  return out + ")";
}

ScheduleRun::ScheduleRun(std::string run_id, std::string run_agent_id, RunStatus run_status) {
  id = std::move(run_id);
  agent_id = std::move(run_agent_id);
  status = std::move(run_status);
}

ScheduleRun ScheduleRun::from_response(const ScheduleRunResponse& response, ScheduleClient* client) {
  ScheduleRun run(response.id, response.agent_id, response.status);
  static_cast<ScheduleRunFields&>(run) = response;
  run.created_at = response.created_at;
  run.updated_at = response.updated_at;
  run._client = client;
  return run;
}

ScheduleRunResult ScheduleRun::get_result() const {
  if (_client == nullptr) throw base::RuntimeError(std::string(kScheduleRunClientRequiredMsg));
  if (agent_id.empty()) throw base::ValueError("Schedule run has no agent_id");
  return _client->get_run_result(agent_id, id);
}

std::string ScheduleRun::repr() const {
  std::string out = "ScheduleRun(id=" + base::py_repr(id) + ", status=" + base::py_repr(status);
  if (started_at) out += ", started_at=" + base::py_repr(started_at->isoformat());
  if (const auto d = duration()) out += ", duration=" + base::py_repr(*d);
  return out + ")";
}

}  // namespace rovid_uve
