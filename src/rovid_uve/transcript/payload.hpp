// One captured agent run, and the run ids and file names of transcript files.
//
// Shared by the SDK's transcript export and the command line's local
// transcript cache, which store the same runs in their own layouts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/datetime.hpp"
#include "base/json.hpp"

namespace rovid_uve {

// Data bundle representing a captured agent run. Holds what it is given,
// unchecked.
struct TranscriptPayload {
  std::vector<base::Json> events;
  std::string default_output;
  std::string final_output;
  std::optional<std::string> agent_id;
  std::optional<std::string> agent_name;
  std::optional<std::string> model;
  std::optional<std::string> server_run_id;
  base::Json started_at;   // seconds (a number) or null
  base::Json finished_at;  // seconds (a number) or null
  base::DateTime created_at;
  std::string source;
  base::Json meta;  // JSON object (or null)
  std::string run_id;
};

// The characters of run ids: digits and lower-case letters without 0, 1, i,
// l and o.
inline constexpr std::string_view kRunIdAlphabet = "23456789abcdefghjkmnpqrstuvwxyz";

// "run_" and `length` characters (clamped to 4..16; null counts as 0) drawn
// independently by a cryptographically secure choice from kRunIdAlphabet.
std::string generate_run_id(std::optional<long long> length = 6);

// "zid-run-<time>-<run>.jsonl" for a mapping (or null):
//   run part: the mapping's "run_id" when set (not null or empty), else a
//   fresh id; every "/" and blank becomes "-".
//   time part: the text of "started_at" when set (not null, empty or zero),
//   else of "created_at" when set, else the current UTC time as ISO text;
//   every ":" and "-" removed, "T" replaced by "_", cut at the first "+".
std::string suggest_filename(const base::Json& meta);

}  // namespace rovid_uve
