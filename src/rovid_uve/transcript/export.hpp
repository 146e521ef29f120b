// The SDK's run-transcript export: resolving a run's export controls and
// writing one transcript file per run.
//
// A file is named "zid-run-<time>-<run id>.jsonl" and holds the meta record
// and then one event record per streamed event, each as JSON indented by 2
// with non-ASCII characters unescaped, records separated by one blank line
// and the file ended by one line feed. It is written atomically (a temporary
// file in the same folder, then renamed), so a failure never leaves a
// partial file behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "rovid_uve/transcript/_constants.hpp"
#include "rovid_uve/transcript/payload.hpp"

namespace rovid_uve {

// Resolved SDK transcript export controls.
struct ExportOptions {
  bool enabled = false;
  // Absolute when enabled; may not exist yet.
  std::optional<std::filesystem::path> directory;

  friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

// Export off: an export_dir (even an empty one) throws base::ValueError
// EXPORT_DIR_REQUIRES_EXPORT_MSG, else {false, null}. Export on: export_dir
// (a leading "~" or "~user" expanded, a relative path joined to the working
// directory) or the working directory joined with DEFAULT_EXPORT_DIRNAME.
// An existing regular file there throws base::ValueError
// "Export destination must be a directory: <path>". Creates nothing.
ExportOptions resolve_export_options(bool export_enabled,
                                     const std::optional<std::filesystem::path>& export_dir);
// `export_value` counts by its truth value (0, "", [], {} and null are false).
ExportOptions resolve_export_options(const base::Json& export_value,
                                     const std::optional<std::filesystem::path>& export_dir);

// Everything one transcript file records; every field is meant to be given.
struct SdkTranscript {
  std::vector<base::Json> events;
  base::DateTime created_at;  // without an offset it is taken as UTC
  std::string final_output;
  std::string renderer_output;  // becomes "default_output"
  std::optional<std::string> agent_id;
  std::optional<std::string> agent_name;
  std::optional<std::string> model;
  std::optional<std::string> server_run_id;
  base::Json started_at;   // seconds or null; names the file when in 2000 or later
  base::Json finished_at;  // seconds or null
  base::Json meta;         // JSON object or null
  std::filesystem::path destination_dir;  // created with its parents
  std::string source;      // "sdk_local" or "sdk_remote"
};

// Writes one transcript file (with a fresh run id) and returns its path,
// destination_dir joined with the file name.
std::filesystem::path write_sdk_transcript(const SdkTranscript& transcript);

// The file-name form of a start time: the coerced UTC time's ISO text with
// "+00:00" replaced by "Z", or empty when it cannot be read or lies before
// the year 2000.
std::optional<std::string> normalise_filename_timestamp(const base::Json& value);
std::optional<std::string> normalise_filename_timestamp(const base::DateTime& value);

namespace transcript_detail {

// The bytes of a transcript file for a payload.
std::string render_transcript(const TranscriptPayload& payload);
// Writes a payload's file into `destination_dir` (which must exist) under
// the name suggest_filename gives it; returns the path.
std::filesystem::path write_transcript_payload(const TranscriptPayload& payload,
                                               const std::filesystem::path& destination_dir);
// A path as its components without "." and empty parts ("" gives ".").
std::filesystem::path normalise_path(const std::filesystem::path& path);

}  // namespace transcript_detail
}  // namespace rovid_uve
