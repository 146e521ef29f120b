// A run stored on the platform written to a transcript file: one meta
// record describing the run, then one event record per stored event, in
// stored order. Every record is JSON indented by two spaces over several
// lines, records are separated by one empty line, and the file ends with one
// line feed. The file is written atomically (a temporary file renamed over
// the destination), so a failed export never leaves a half-written file or
// harms the file it was to replace.
//
//   export_remote_transcript_jsonl(run, "run_<id>.jsonl", {.agent_name = "bot"});
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "rovid_uve/models/agent_runs.hpp"

namespace rovid_uve {

struct RemoteExportOptions {
  // Replace a file that exists; otherwise FileExistsError
  // "File already exists: <destination>".
  bool overwrite = false;
  std::optional<std::string> agent_name;
  // The model name; none or empty: the one in the run's configuration.
  std::optional<std::string> model;
};

// Writes the file, creating missing parent folders, and returns
// `destination` exactly as given. OS failures reach the caller as OSError.
std::filesystem::path export_remote_transcript_jsonl(const RunWithOutput& run, const std::filesystem::path& destination,
                                                     const RemoteExportOptions& options = {});

namespace export_detail {
// The configuration's "model" when set, else its "llm" mapping's "model";
// only a text counts. An "llm" that is not a mapping means no model.
std::optional<std::string> extract_model(const RunWithOutput& run);
// The content of the latest event with content that is a final response
// ("event_type" "final_response" or "final" set), as text.
std::optional<std::string> extract_final_output(const std::vector<base::Json>& events);
base::Json build_meta_payload(const RunWithOutput& run, const std::optional<std::string>& agent_name,
                              const std::optional<std::string>& model_name);
base::Json build_meta_record(const RunWithOutput& run, const std::optional<std::string>& agent_name,
                             const std::optional<std::string>& model_name, const std::string& final_output_text,
                             const base::Json& meta_payload);
// The whole file's text.
std::string build_jsonl_text(const base::Json& meta_record, const std::vector<base::Json>& events);
}  // namespace export_detail

}  // namespace rovid_uve
