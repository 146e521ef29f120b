// Schedule handles: what the schedule client hands back. Each holds the
// values of the platform's record and the client it came through, to which
// its remote operations (update, delete, list runs, fetch a run's result)
// go; a handle never talks to the platform itself and is not validated.
//
//   Schedule s = client.schedules.get(id);
//   s.update({.input = "Morning digest"});          // a new handle
//   for (const ScheduleRun& run : s.list_runs()) std::cout << run.repr();
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.hpp"
#include "rovid_uve/utils/client_utils/result_page.hpp"
#include "rovid_uve/client/schedule_payloads.hpp"
#include "rovid_uve/models/schedule.hpp"

namespace rovid_uve {

class ScheduleClient;
struct ScheduleRunListResult;

inline constexpr std::string_view kScheduleClientRequiredMsg =
    "No client available. Use client.schedules.get() to get a client-connected schedule.";
inline constexpr std::string_view kScheduleRunClientRequiredMsg =
    "No client available. Use client.schedules.list_runs() to get a client-connected schedule run.";

struct ScheduleUpdate {
  std::optional<std::string> input;
  ScheduleSpec schedule;
};

struct ScheduleRunsFilter {
  std::optional<std::string> status;
  std::optional<long long> limit;
  std::optional<long long> page;
};

class Schedule {
 public:
  explicit Schedule(std::string schedule_id) : id(std::move(schedule_id)) {}
  static Schedule from_response(const ScheduleResponse& response, ScheduleClient* client);

  std::string id;
  std::optional<std::string> next_run_time;
  std::optional<std::string> time_until_next_run;
  std::optional<ScheduleMetadata> metadata;
  std::optional<base::DateTime> created_at;
  std::optional<base::DateTime> updated_at;

  // From the metadata, when there is one.
  std::optional<std::string> agent_id() const;
  std::optional<std::string> input() const;
  std::optional<ScheduleConfig> schedule_config() const;

  // RuntimeError without a client. A given value replaces, a missing one
  // keeps the schedule's current value; returns the updated schedule.
  Schedule update(const ScheduleUpdate& changes = {}) const;
  void delete_() const;
  // ValueError "Schedule has no agent_id" without metadata.
  ScheduleRunListResult list_runs(const ScheduleRunsFilter& filter = {}) const;

  // Schedule(id='s1', agent_id='a1', next_run_time='...')
  std::string repr() const;
  std::string str() const { return repr(); }

  ScheduleClient* _client = nullptr;

 private:
  ScheduleClient& client_or_throw() const;
};

class ScheduleRun : public ScheduleRunFields {
 public:
  ScheduleRun(std::string run_id, std::string run_agent_id, RunStatus run_status);
  static ScheduleRun from_response(const ScheduleRunResponse& response, ScheduleClient* client);

  std::optional<base::DateTime> created_at;
  std::optional<base::DateTime> updated_at;

  // RuntimeError without a client; ValueError "Schedule run has no agent_id".
  ScheduleRunResult get_result() const;

  // ScheduleRun(id='r7', status='success', started_at='...', duration='00:01:05')
  std::string repr() const;
  std::string str() const { return repr(); }

  ScheduleClient* _client = nullptr;
};

struct ScheduleListResult : ResultPage<Schedule> {};
struct ScheduleRunListResult : ResultPage<ScheduleRun> {};

}  // namespace rovid_uve
