#include "rovid_uve/models/schedule.hpp"

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/utils/general.hpp"

namespace rovid_uve {
namespace {

using record::Reader;

base::Json opt_text(const std::optional<std::string>& v) { return v ? base::Json(*v) : base::Json(); }
base::Json opt_time(const std::optional<base::DateTime>& v) {
  return v ? base::Json(v->isoformat()) : base::Json();
}

std::string as_run_status(const base::Json& v) { return record::as_choice(v, kRunStatuses); }

bool is_cron_field(std::string_view key) {
  for (const auto field : kCronFields) {
    if (field == key) return true;
  }
  return false;
}

ScheduleRunConfig as_run_config(const base::Json& v) {
  if (!v.is_object()) record::invalid("dict_type", "Input should be a valid dictionary");
  bool only_cron_fields = !v.empty();
  for (auto it = v.begin(); it != v.end(); ++it) only_cron_fields = only_cron_fields && is_cron_field(it.key());
  if (only_cron_fields) return ScheduleConfig::from_json(v);
  record::Invalid failures;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it->is_string()) failures.errors.push_back({it.key(), "Input should be a valid string", "string_type"});
  }
  if (!failures.errors.empty()) throw failures;
  return v;
}

void read_run_fields(Reader& r, ScheduleRunFields& out, bool& ok) {
  auto id = r.required("id", record::as_text);
  auto agent_id = r.required("agent_id", record::as_text);
  out.schedule_id = r.optional("schedule_id", record::as_text);
  auto status = r.required("status", as_run_status);
  out.run_type = r.optional("run_type", record::as_text);
  out.started_at = r.optional("started_at", record::as_datetime);
  out.completed_at = r.optional("completed_at", record::as_datetime);
  out.input = r.optional("input", record::as_text);
  out.config = r.optional("config", as_run_config);
  ok = id && agent_id && status;
  if (ok) {
    out.id = *std::move(id);
    out.agent_id = *std::move(agent_id);
    out.status = *std::move(status);
  }
}

void write_run_fields(const ScheduleRunFields& f, base::Json& out) {
  out["id"] = f.id;
  out["agent_id"] = f.agent_id;
  out["schedule_id"] = opt_text(f.schedule_id);
  out["status"] = f.status;
  out["run_type"] = opt_text(f.run_type);
  out["started_at"] = opt_time(f.started_at);
  out["completed_at"] = opt_time(f.completed_at);
  out["input"] = opt_text(f.input);
  out["config"] = f.config ? to_json(*f.config) : base::Json();
}

}  // namespace

// --- ScheduleConfig ------------------------------------------------------------

ScheduleConfig ScheduleConfig::from_json(const base::Json& source) {
  Reader r(source, "ScheduleConfig");
  ScheduleConfig c;
  c.minute = r.with_default("minute", record::as_text, std::string("*"));
  c.hour = r.with_default("hour", record::as_text, std::string("*"));
  c.day_of_month = r.with_default("day_of_month", record::as_text, std::string("*"));
  c.month = r.with_default("month", record::as_text, std::string("*"));
  c.day_of_week = r.with_default("day_of_week", record::as_text, std::string("*"));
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
  auto agent_id = r.required("agent_id", record::as_text);
  auto input = r.required("input", record::as_text);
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
  auto id = r.required("id", record::as_text);
  auto next_run_time = r.optional("next_run_time", record::as_text);
  auto time_until = r.optional("time_until_next_run", record::as_text);
  auto metadata = r.optional("metadata", ScheduleMetadata::from_json);
  auto created_at = r.optional("created_at", record::as_datetime);
  auto updated_at = r.optional("updated_at", record::as_datetime);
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
  Reader r(source, "ScheduleRunResponse");
  ScheduleRunResponse run;
  bool ok = false;
  read_run_fields(r, run, ok);
  run.created_at = r.optional("created_at", record::as_datetime);
  run.updated_at = r.optional("updated_at", record::as_datetime);
  r.finish();
  run.model_fields_set = r.fields_set();
  return run;
}

base::Json ScheduleRunResponse::to_json() const {
  base::Json out = base::Json::object();
  write_run_fields(*this, out);
  out["created_at"] = opt_time(created_at);
  out["updated_at"] = opt_time(updated_at);
  return out;
}

std::optional<std::string> ScheduleRunResponse::duration() const {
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
  Reader r(source, "ScheduleRunResult");
  ScheduleRunResult run;
  bool ok = false;
  read_run_fields(r, run, ok);
  run.output = r.optional("output", record::as_mapping_list);
  run.created_at = r.optional("created_at", record::as_datetime);
  run.updated_at = r.optional("updated_at", record::as_datetime);
  r.finish();
  run.model_fields_set = r.fields_set();
  return run;
}

base::Json ScheduleRunResult::to_json() const {
  base::Json out = base::Json::object();
  write_run_fields(*this, out);
  if (output) {
    out["output"] = base::Json::array();
    for (const auto& chunk : *output) out["output"].push_back(chunk);
  } else {
    out["output"] = nullptr;
  }
  out["created_at"] = opt_time(created_at);
  out["updated_at"] = opt_time(updated_at);
  return out;
}

std::string ScheduleRunResult::repr() const {
  return "ScheduleRunResult(id=" + base::py_repr(id) + ", status=" + base::py_repr(status) +
         ", output_chunks=" + std::to_string(output ? output->size() : 0) + ")";
}

}  // namespace rovid_uve
