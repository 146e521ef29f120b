#include "rovid_uve/utils/export.hpp"

#include <system_error>

#include "base/errors.hpp"
#include "base/fs.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"

namespace rovid_uve {

namespace export_detail {
namespace {

using base::Json;

Json time_text(const std::optional<base::DateTime>& value) {
  return value ? Json(value->isoformat()) : Json(nullptr);
}

Json text_or_null(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

Json config_or_empty(const RunWithOutput& run) {
  return run.config && base::py_truthy(*run.config) ? *run.config : Json::object();
}

Json model_usage_value(const RunWithOutput& run) {
  if (!run.model_usage) return nullptr;
  Json rows = Json::array();
  for (const auto& row : *run.model_usage) rows.push_back(row);
  return rows;
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> extract_model(const RunWithOutput& run) {
  const Json config = config_or_empty(run);
  if (!config.is_object()) return std::nullopt;
  const Json* candidate = member(config, "model");
  if (!candidate || !base::py_truthy(*candidate)) {
    const Json* llm = member(config, "llm");
    // A language-model entry that is not a mapping names no model.
    candidate = llm && llm->is_object() ? member(*llm, "model") : nullptr;
  }
  if (candidate && candidate->is_string()) return candidate->get<std::string>();
  return std::nullopt;
}

std::optional<std::string> extract_final_output(const std::vector<Json>& events) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    const Json* content = member(*it, "content");
    if (!content || !base::py_truthy(*content)) continue;
    const Json* event_type = member(*it, "event_type");
    const Json* final = member(*it, "final");
    if ((event_type && *event_type == "final_response") || (final && base::py_truthy(*final))) {
      return base::pytext::text_form(*content);
    }
  }
  return std::nullopt;
}

Json build_meta_payload(const RunWithOutput& run, const std::optional<std::string>& agent_name,
                        const std::optional<std::string>& model_name) {
  Json payload = Json::object();
  payload["agent_name"] = text_or_null(agent_name);
  payload["model"] = text_or_null(model_name);
  payload["total_usage"] = run.total_usage ? *run.total_usage : Json(nullptr);
  payload["model_usage"] = model_usage_value(run);
  payload["input_message"] = text_or_null(run.input);
  payload["status"] = run.status;
  payload["run_type"] = run.run_type;
  payload["schedule_id"] = run.schedule_id && !run.schedule_id->empty() ? Json(*run.schedule_id) : Json(nullptr);
  payload["config"] = config_or_empty(run);
  payload["created_at"] = time_text(run.created_at);
  payload["updated_at"] = time_text(run.updated_at);
  payload["event_count"] = run.output.size();
  return payload;
}

Json build_meta_record(const RunWithOutput& run, const std::optional<std::string>& agent_name,
                       const std::optional<std::string>& model_name, const std::string& final_output_text,
                       const Json& meta_payload) {
  Json record = Json::object();
  record["type"] = "meta";
  record["run_id"] = run.id;
  record["agent_id"] = run.agent_id;
  record["agent_name"] = text_or_null(agent_name);
  record["model"] = text_or_null(model_name);
  record["created_at"] = meta_payload["created_at"];
  record["default_output"] = final_output_text;
  record["final_output"] = final_output_text;
  record["total_usage"] = meta_payload["total_usage"];
  record["model_usage"] = meta_payload["model_usage"];
  record["server_run_id"] = run.id;
  record["started_at"] = time_text(run.started_at);
  record["finished_at"] = time_text(run.completed_at);
  record["meta"] = meta_payload;
  record["source"] = "remote_history";
  record["run_type"] = meta_payload["run_type"];
  record["schedule_id"] = meta_payload["schedule_id"];
  record["status"] = meta_payload["status"];
  record["input"] = text_or_null(run.input);
  record["config"] = meta_payload["config"];
  record["updated_at"] = meta_payload["updated_at"];
  return record;
}

std::string build_jsonl_text(const Json& meta_record, const std::vector<Json>& events) {
  const base::DumpOptions form{.indent = 2, .ensure_ascii = false};
  std::string text = base::dumps(meta_record, form) + "\n";
  for (const auto& event : events) {
    Json record = Json::object();
    record["type"] = "event";
    record["event"] = event;
    text += "\n" + base::dumps(record, form) + "\n";
  }
  return text;
}

}  // namespace export_detail

std::filesystem::path export_remote_transcript_jsonl(const RunWithOutput& run, const std::filesystem::path& destination,
                                                     const RemoteExportOptions& options) {
  namespace d = export_detail;
  std::error_code error;
  const bool exists = std::filesystem::exists(destination, error) ||
                      std::filesystem::is_symlink(std::filesystem::symlink_status(destination, error));
  if (exists && !options.overwrite) {
    throw base::FileExistsError("File already exists: " + destination.string());
  }
  if (const auto parent = destination.parent_path(); !parent.empty()) {
    std::filesystem::create_directories(parent, error);
    if (error) throw base::OSError("[Errno " + std::to_string(error.value()) + "] " + error.message() + ": '" +
                                   parent.string() + "'");
  }
  const auto model_name = base::pytext::non_empty(options.model) ? options.model : d::extract_model(run);
  const std::string final_output = d::extract_final_output(run.output).value_or("");
  const auto payload = d::build_meta_payload(run, options.agent_name, model_name);
  const auto record = d::build_meta_record(run, options.agent_name, model_name, final_output, payload);
  // Everything is encoded before the file is touched, then written whole.
  base::fs::write_file_atomic(destination, d::build_jsonl_text(record, run.output));
  return destination;
}

}  // namespace rovid_uve
