// The steps behind StepManager::apply_event that need no manager: reading
// kinds, statuses, failures, durations, identifiers, tool names and
// arguments from a decoded step event, and splitting an event that names
// several tool calls.
//
// Internal to the SDK: the step manager and the tests include this header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/utils/rendering/models.hpp"

namespace rovid_uve::steps_detail {

// Absent, null, false, numeric zero, or an empty text, list or object.
bool is_empty(const base::Json& value);
// The member of an object, or null (also for a value that is no object).
const base::Json& member(const base::Json& object, std::string_view key);

// ---- kinds ----
// A text lower-cased (not trimmed); "" for anything else.
std::string _clean_kind(const base::Json& metadata_kind);
bool _is_thinking_step(std::string_view kind, std::string_view tool);
// Case-sensitive: callers pass lower-cased names.
bool _is_delegate_tool(std::string_view tool);
bool _is_top_level_agent(std::string_view tool_name, const base::Json& metadata, std::string_view kind);
bool _looks_like_uuid(std::string_view value);
std::string _derive_step_kind(std::string_view tool_name, const base::Json& metadata);

// ---- statuses and failures ----
std::string _normalise_status(const base::Json& metadata_status, const base::Json& event_status,
                              const base::Json& task_state);
std::optional<std::string> _extract_failure_reason(std::string_view status, const base::Json& task_state,
                                                   const base::Json& content);
// The event's value under the key when present and not null, else the
// metadata's, else the fallback.
base::Json _coalesce_metadata_value(std::string_view key, const base::Json& event, const base::Json& metadata,
                                    const base::Json& fallback = nullptr);
// An identity value as text: none for null, a text as it is, anything else
// in its text form.
std::optional<std::string> identity_text(const base::Json& value);

// ---- durations ----
// "execution_time" or "duration_seconds" of the tool information
// ("metadata"), else "wait_seconds" of the arguments ("argument"); numbers
// only, booleans included; a value without a finite millisecond count is
// passed over. Negative results become 0.
std::pair<std::optional<std::int64_t>, std::optional<std::string>> _resolve_duration_from_event(
    const base::Json& tool_info, const base::Json& args);
void _update_server_timestamps(Step& step, std::optional<double> server_time, std::string_view status);
std::optional<std::int64_t> _calculate_server_duration(const Step& step, std::optional<double> server_time);

// ---- scopes ----
std::optional<std::string> _derive_delegate_slug(const base::Json& tool_name);

// ---- identifiers ----
std::optional<std::string> _normalise_identifier(const base::Json& value);
std::vector<std::string> _deduplicate_candidates(const std::vector<std::string>& candidates);
std::vector<std::string> _extract_tool_call_ids(const base::Json& tool_calls);
std::vector<std::string> _collect_instance_ids(const base::Json& tool_info);

// ---- payload ----
// The metadata's "tool_info" when it is a non-empty object, else an empty one.
const base::Json& tool_info_of(const base::Json& metadata);
// The first entry of "tool_calls" when it is an object, or null.
const base::Json* _first_tool_call(const base::Json& tool_info);
// "args" of the tool information, else of its first call, when an object;
// else an empty object.
const base::Json& _resolve_tool_args(const base::Json& tool_info);
std::string _resolve_tool_name(const base::Json& tool_info, const base::Json& metadata, const std::string& step_id);

// ---- splitting ----
bool _should_split_tool_calls(const base::Json& tool_calls);
bool _all_delegate_calls(const base::Json& tool_calls);
std::string _derive_call_step_id(const base::Json& call, const std::string& base_step_id, std::size_t index);
std::optional<base::Json> _clone_tool_call(const base::Json& event, const base::Json& tool_info,
                                           const base::Json& call, const std::string& base_step_id,
                                           std::size_t index);
std::vector<base::Json> _split_multi_tool_event(const base::Json& event);

}  // namespace rovid_uve::steps_detail
