#include "rovid_uve/transcript/_records.hpp"

namespace rovid_uve {
namespace {

base::Json opt_text(const std::optional<std::string>& v) { return v ? base::Json(*v) : base::Json(); }

}  // namespace

base::Json build_meta_record(const TranscriptPayload& payload) {
  base::Json record = base::Json::object();
  record["type"] = "meta";
  record["run_id"] = payload.run_id;
  record["agent_id"] = opt_text(payload.agent_id);
  record["agent_name"] = opt_text(payload.agent_name);
  record["model"] = opt_text(payload.model);
  record["created_at"] = payload.created_at.isoformat();
  record["default_output"] = payload.default_output;
  record["final_output"] = payload.final_output;
  record["server_run_id"] = opt_text(payload.server_run_id);
  record["started_at"] = payload.started_at;
  record["finished_at"] = payload.finished_at;
  record["meta"] = payload.meta;
  record["source"] = payload.source;
  return record;
}

base::Json wrap_event_record(const base::Json& event) {
  base::Json record = base::Json::object();
  record["type"] = "event";
  record["event"] = event;
  return record;
}

}  // namespace rovid_uve
