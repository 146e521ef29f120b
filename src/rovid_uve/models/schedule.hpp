// Schedule payloads and responses: the five cron fields of a schedule, a
// schedule as the platform returns it, and a run a schedule started (as a
// summary and with its full output).
//
// Hours and minutes are UTC; days of the week count from Monday (0) to
// Sunday (6), unlike the common cron convention.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "rovid_uve/models/agent_runs.hpp"
#include "rovid_uve/models/_fields.hpp"

namespace rovid_uve {

// The cron field names, in the order of the cron line and the mapping form.
inline constexpr auto kCronFields =
    std::to_array<std::string_view>({"minute", "hour", "day_of_month", "month", "day_of_week"});

// Cron-like schedule configuration. Values ("0", "*", "*/5", "1-5", "1,3,5")
// are stored as given; the platform judges them.
struct ScheduleConfig {
  std::string minute = "*";
  std::string hour = "*";
  std::string day_of_month = "*";
  std::string month = "*";
  std::string day_of_week = "*";  // 0 = Monday

  FieldsSet model_fields_set{};

  // Missing fields default to "*"; undeclared keys are dropped.
  static ScheduleConfig from_json(const base::Json& source);
  // The five fields split from a cron line at runs of white space. Another
  // number of fields throws base::ValueError
  // "Invalid cron string: expected 5 fields, got <n>".
  static ScheduleConfig from_cron_string(std::string_view cron);

  // The five fields joined by single blanks, each unchanged.
  std::string to_cron_string() const;
  // {"minute", "hour", "day_of_month", "month", "day_of_week"} in that order.
  base::Json to_json() const;

  friend bool operator==(const ScheduleConfig& a, const ScheduleConfig& b) {
    return a.minute == b.minute && a.hour == b.hour && a.day_of_month == b.day_of_month &&
           a.month == b.month && a.day_of_week == b.day_of_week;
  }
};

// The metadata block of a schedule response.
struct ScheduleMetadata {
  std::string agent_id;
  std::string input;
  ScheduleConfig schedule;

  FieldsSet model_fields_set{};

  static ScheduleMetadata from_json(const base::Json& source);
  base::Json to_json() const;
};

// A schedule as the platform returns it.
struct ScheduleResponse {
  std::string id;
  std::optional<std::string> next_run_time;        // as sent, not parsed
  std::optional<std::string> time_until_next_run;  // as sent
  std::optional<ScheduleMetadata> metadata;
  std::optional<base::DateTime> created_at;
  std::optional<base::DateTime> updated_at;

  FieldsSet model_fields_set{};

  static ScheduleResponse from_json(const base::Json& source);
  base::Json to_json() const;

  // From the metadata, when there is one.
  std::optional<std::string> agent_id() const;
  std::optional<std::string> input() const;
  std::optional<ScheduleConfig> schedule_config() const;

  // ScheduleResponse(id='s1', next_run_time='...', agent_id='a1'); parts
  // after the id only when present and not empty.
  std::string repr() const;
  std::string str() const { return repr(); }
};

// One output event of a scheduled run: a JSON object, kept as sent.
using ScheduleRunOutputChunk = base::Json;

// The configuration a run was started under: the cron record, or a plain
// mapping of text to text (a JSON object) when the platform sent keys that
// are not the cron fields.
using ScheduleRunConfig = std::variant<ScheduleConfig, base::Json>;

// The run fields shared by ScheduleRunResponse and ScheduleRunResult.
struct ScheduleRunFields {
  std::string id;
  std::string agent_id;
  std::optional<std::string> schedule_id;
  RunStatus status;
  std::optional<std::string> run_type;
  std::optional<base::DateTime> started_at;
  std::optional<base::DateTime> completed_at;
  std::optional<std::string> input;
  std::optional<ScheduleRunConfig> config;

  // HH:MM:SS of completed_at - started_at (whole seconds, cut toward zero;
  // hours never wrap into days), or empty when one is missing. TypeError
  // when one has an offset and the other none.
  std::optional<std::string> duration() const;
};

// One run a schedule started, as the platform lists it.
struct ScheduleRunResponse : ScheduleRunFields {
  std::optional<base::DateTime> created_at;
  std::optional<base::DateTime> updated_at;

  FieldsSet model_fields_set{};

  static ScheduleRunResponse from_json(const base::Json& source);
  base::Json to_json() const;

  // ScheduleRunResponse(id='r7', status='success', started_at='...', duration='00:01:05')
  std::string repr() const;
  std::string str() const { return repr(); }
};

// One scheduled run with its full output.
struct ScheduleRunResult : ScheduleRunFields {
  std::optional<std::vector<ScheduleRunOutputChunk>> output;
  std::optional<base::DateTime> created_at;
  std::optional<base::DateTime> updated_at;

  FieldsSet model_fields_set{};

  static ScheduleRunResult from_json(const base::Json& source);
  base::Json to_json() const;

  // ScheduleRunResult(id='r7', status='failed', output_chunks=3)
  std::string repr() const;
  std::string str() const { return repr(); }
};

// The mapping form of a run configuration.
base::Json to_json(const ScheduleRunConfig& config);

}  // namespace rovid_uve
