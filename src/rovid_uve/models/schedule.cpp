#include "rovid_uve/models/schedule.hpp"

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/utils/general.hpp"

namespace rovid_uve {
namespace {

using record_fields::Reader;
namespace rf = record_fields;

base::Json opt_text(const std::optional<std::string>& v) { return v ? base::Json(*v) : base::Json(); }
base::Json opt_time(const std::optional<base::DateTime>& v) {
  return v ? base::Json(v->isoformat()) : base::Json();
}

std::string as_run_status(const base::Json& v) { return rf::as_choice(v, kRunStatuses); }

bool is_cron_field(std::string_view key) {
  for (const auto field : kCronFields) {
    if (field == key) return true;
  }
  return false;
}

ScheduleRunConfig as_run_config(const base::Json& v) {
  if (!v.is_object()) rf::invalid("dict_type", std::string(rf::kDictType));
  bool only_cron_fields = !v.empty();
  for (auto it = v.begin(); it != v.end(); ++it) only_cron_fields = only_cron_fields && is_cron_field(it.key());
  if (only_cron_fields) return ScheduleConfig::from_json(v);
  rf::Invalid failures;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it->is_string()) failures.errors.push_back({it.key(), std::string(rf::kStringType), "string_type"});
  }
  if (!failures.errors.empty()) throw failures;
  return v;
}

// Reads a scheduled run: the shared fields, then the run's own (the output
// of a ScheduleRunResult) and the two record times.
template <class Run>
Run read_run(const base::Json& source, std::string record_name) {
  Reader r(source, std::move(record_name));
  Run run;
  auto id = r.required("id", rf::as_text);
  auto agent_id = r.required("agent_id", rf::as_text);
  run.schedule_id = r.optional("schedule_id", rf::as_text);
  auto status = r.required("status", as_run_status);
  run.run_type = r.optional("run_type", rf::as_text);
  run.started_at = r.optional("started_at", rf::as_datetime);
  run.completed_at = r.optional("completed_at", rf::as_datetime);
  run.input = r.optional("input", rf::as_text);
  run.config = r.optional("config", as_run_config);
  if constexpr (requires { run.output; }) run.output = r.optional("output", rf::as_mapping_list);
  run.created_at = r.optional("created_at", rf::as_datetime);
  run.updated_at = r.optional("updated_at", rf::as_datetime);
  r.finish();
  run.id = *std::move(id);
  run.agent_id = *std::move(agent_id);
  run.status = *std::move(status);
  run.model_fields_set = r.fields_set();
  return run;
}

// The mapping form of a scheduled run, in field order.
template <class Run>
base::Json write_run(const Run& run) {
  base::Json out = base::Json::object();
  out["id"] = run.id;
  out["agent_id"] = run.agent_id;
  out["schedule_id"] = opt_text(run.schedule_id);
  out["status"] = run.status;
  out["run_type"] = opt_text(run.run_type);
  out["started_at"] = opt_time(run.started_at);
  out["completed_at"] = opt_time(run.completed_at);
  out["input"] = opt_text(run.input);
  out["config"] = run.config ? to_json(*run.config) : base::Json();
  if constexpr (requires { run.output; }) {
    out["output"] = run.output ? base::Json(*run.output) : base::Json();
  }
  out["created_at"] = opt_time(run.created_at);
  out["updated_at"] = opt_time(run.updated_at);
  return out;
}

}  // namespace

// --- ScheduleConfig ------------------------------------------------------------

ScheduleConfig ScheduleConfig::from_json(const base::Json& source) {
  Reader r(source, "ScheduleConfig");
  ScheduleConfig c;
  c.minute = r.with_default("minute", rf::as_text, std::string("*"));
  c.hour = r.with_default("hour", rf::as_text, std::string("*"));
  c.day_of_month = r.with_default("day_of_month", rf::as_text, std::string("*"));
  c.month = r.with_default("month", rf::as_text, std::string("*"));
  c.day_of_week = r.with_default("day_of_week", rf::as_text, std::string("*"));
  r.finish();
  c.model_fields_set = r.fields_set();
  return c;
}

ScheduleConfig ScheduleConfig::from_cron_string(std::string_view cron) {
  auto parts = split_whitespace(cron);
  if (parts.size() != 5) {
    throw base::ValueError("Invalid cron string: expected 5 fields, got " + std::to_string(parts.size()));
  }
  ScheduleConfig c;
  c.minute = std::move(parts[0]);
  c.hour = std::move(parts[1]);
  c.day_of_month = std::move(parts[2]);
  c.month = std::move(parts[3]);
  c.day_of_week = std::move(parts[4]);
  c.model_fields_set = FieldsSet(kCronFields.begin(), kCronFields.end());
  return c;
}

std::string ScheduleConfig::to_cron_string() const {
  return minute + " " + hour + " " + day_of_month + " " + month + " " + day_of_week;
}

base::Json ScheduleConfig::to_json() const {
  base::Json out = base::Json::object();
  out["minute"] = minute;
  out["hour"] = hour;
  out["day_of_month"] = day_of_month;
  out["month"] = month;
  out["day_of_week"] = day_of_week;
  return out;
}

base::Json to_json(const ScheduleRunConfig& config) {
  if (const auto* cron = std::get_if<ScheduleConfig>(&config)) return cron->to_json();
  return std::get<base::Json>(config);
}

// --- ScheduleMetadata ------------------------------------------------------------

ScheduleMetadata ScheduleMetadata::from_json(const base::Json& source) {
  Reader r(source, "ScheduleMetadata");
  auto agent_id = r.required("agent_id", rf::as_text);
  auto input = r.required("input", rf::as_text);
  auto schedule = r.required("schedule", ScheduleConfig::from_json);
  r.finish();
  return ScheduleMetadata{*std::move(agent_id), *std::move(input), *std::move(schedule), r.fields_set()};
}

base::Json ScheduleMetadata::to_json() const {
  base::Json out = base::Json::object();
  out["agent_id"] = agent_id;
  out["input"] = input;
  out["schedule"] = schedule.to_json();
  return out;
}

// --- ScheduleResponse ------------------------------------------------------------

ScheduleResponse ScheduleResponse::from_json(const base::Json& source) {
  Reader r(source, "ScheduleResponse");
  auto id = r.required("id", rf::as_text);
  auto next_run_time = r.optional("next_run_time", rf::as_text);
  auto time_until = r.optional("time_until_next_run", rf::as_text);
  auto metadata = r.optional("metadata", ScheduleMetadata::from_json);
  auto created_at = r.optional("created_at", rf::as_datetime);
  auto updated_at = r.optional("updated_at", rf::as_datetime);
  r.finish();
  return ScheduleResponse{*std::move(id), std::move(next_run_time), std::move(time_until),
                          std::move(metadata), created_at, updated_at, r.fields_set()};
}

base::Json ScheduleResponse::to_json() const {
  base::Json out = base::Json::object();
  out["id"] = id;
  out["next_run_time"] = opt_text(next_run_time);
  out["time_until_next_run"] = opt_text(time_until_next_run);
  out["metadata"] = metadata ? metadata->to_json() : base::Json();
  out["created_at"] = opt_time(created_at);
  out["updated_at"] = opt_time(updated_at);
  return out;
}

std::optional<std::string> ScheduleResponse::agent_id() const {
  return metadata ? std::optional<std::string>(metadata->agent_id) : std::nullopt;
}
std::optional<std::string> ScheduleResponse::input() const {
  return metadata ? std::optional<std::string>(metadata->input) : std::nullopt;
}
std::optional<ScheduleConfig> ScheduleResponse::schedule_config() const {
  return metadata ? std::optional<ScheduleConfig>(metadata->schedule) : std::nullopt;
}

std::string ScheduleResponse::repr() const {
  std::string out = "ScheduleResponse(id=" + base::py_repr(id);
  auto add_text = [&out](const char* name, const std::optional<std::string>& v) {
    if (v && !v->empty()) out += std::string(", ") + name + "=" + base::py_repr(*v);
  };
  add_text("next_run_time", next_run_time);
  add_text("time_until_next_run", time_until_next_run);
  add_text("agent_id", agent_id());
  if (created_at) out += ", created_at=" + created_at->repr();
  return out + ")";
}

// --- ScheduleRunResponse ---------------------------------------------------------

ScheduleRunResponse ScheduleRunResponse::from_json(const base::Json& source) {
  return read_run<ScheduleRunResponse>(source, "ScheduleRunResponse");
}

base::Json ScheduleRunResponse::to_json() const {
  return write_run(*this);
}

std::optional<std::string> ScheduleRunFields::duration() const {
  if (!started_at || !completed_at) return std::nullopt;
  return format_hms(*completed_at - *started_at);
}

std::string ScheduleRunResponse::repr() const {
  std::string out = "ScheduleRunResponse(id=" + base::py_repr(id) + ", status=" + base::py_repr(status);
  if (started_at) out += ", started_at=" + base::py_repr(started_at->isoformat());
  if (const auto d = duration()) out += ", duration=" + base::py_repr(*d);
  return out + ")";
}

// --- ScheduleRunResult -----------------------------------------------------------

ScheduleRunResult ScheduleRunResult::from_json(const base::Json& source) {
  return read_run<ScheduleRunResult>(source, "ScheduleRunResult");
}

base::Json ScheduleRunResult::to_json() const {
  return write_run(*this);
}

std::string ScheduleRunResult::repr() const {
  return "ScheduleRunResult(id=" + base::py_repr(id) + ", status=" + base::py_repr(status) +
         ", output_chunks=" + std::to_string(output ? output->size() : 0) + ")";
}

}  // namespace rovid_uve
