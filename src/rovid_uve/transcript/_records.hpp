// The meta and event records of run-transcript files, and the stand-in for
// values that JSON cannot hold.
#pragma once

#include <concepts>
#include <filesystem>
#include <string>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "rovid_uve/transcript/payload.hpp"

namespace rovid_uve {

// The meta record: "type" ("meta"), "run_id", "agent_id", "agent_name",
// "model", "created_at" (ISO text), "default_output", "final_output",
// "server_run_id", "started_at", "finished_at", "meta", "source", in that
// order; every value but "type" and "created_at" as the payload holds it.
base::Json build_meta_record(const TranscriptPayload& payload);

// {"type": "event", "event": <the event, unchanged>}.
base::Json wrap_event_record(const base::Json& event);

// What a transcript holds in place of a value JSON cannot write: JSON
// values stay as they are, a filesystem path becomes its text, anything else
// its debug text (a timestamp: datetime.datetime(2024, 3, 1, 9, 0, ...)).
inline base::Json json_default(const base::Json& value) { return value; }
inline base::Json json_default(const std::string& value) { return value; }
inline base::Json json_default(const char* value) { return value; }
inline base::Json json_default(const std::filesystem::path& value) { return value.string(); }
inline base::Json json_default(const base::DateTime& value) { return value.repr(); }
template <class T>
  requires requires(const T& v) {
    { v.repr() } -> std::convertible_to<std::string>;
  }
base::Json json_default(const T& value) {
  return value.repr();
}

}  // namespace rovid_uve
