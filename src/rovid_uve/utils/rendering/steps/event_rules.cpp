// The rules that read one step event without a manager: kinds, statuses,
// failure reasons, durations, delegation slugs, identifiers, tool names and
// arguments, and the splitting of an event that names several tool calls.
#include "rovid_uve/utils/rendering/steps/detail/event_processor_internal.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/utils/rendering/detail/timing_internal.hpp"

namespace rovid_uve {

namespace steps_detail {

namespace {

const base::Json& null_json() {
  static const base::Json value = nullptr;
  return value;
}

const base::Json& empty_object() {
  static const base::Json value = base::Json::object();
  return value;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_text(const base::Json& value) { return value.is_string(); }

const std::string& text_of(const base::Json& value) { return value.get_ref<const std::string&>(); }

// A text with at least one character that is not white space.
bool is_non_blank_text(const base::Json& value) { return is_text(value) && !base::pytext::is_blank(text_of(value)); }

constexpr std::array<std::string_view, 4> kDelegateToolPrefixes = {"delegate_to_", "delegate-", "delegate ",
                                                                   "delegate_"};
constexpr std::array<std::string_view, 3> kDelegateSlugPrefixes = {"delegate_to_", "delegate_", "delegate-"};
constexpr std::array<std::string_view, 3> kFailureStates = {"failed", "stopped", "error"};

bool in(std::string_view value, const auto& list) { return std::find(list.begin(), list.end(), value) != list.end(); }

// The status of a server status or task-state text, or none.
std::optional<std::string_view> status_for(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kVocabulary = {{
      {"running", "running"},    {"pending", "running"},     {"working", "running"},   {"started", "running"},
      {"success", "finished"},   {"finished", "finished"},   {"succeeded", "finished"}, {"completed", "finished"},
      {"failed", "failed"},      {"error", "failed"},        {"canceled", "stopped"},  {"cancelled", "stopped"},
      {"stopped", "stopped"},    {"", ""},
  }};
  if (text.empty()) return std::nullopt;
  for (const auto& [server, status] : kVocabulary) {
    if (server == text) return status;
  }
  return std::nullopt;
}

std::optional<double> number_of(const base::Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  return std::nullopt;
}

// Whole milliseconds, negative raised to 0; none without a finite value.
std::optional<std::int64_t> event_milliseconds(double seconds) {
  auto millis = timing_detail::round_milliseconds(seconds);
  if (millis && *millis < 0) millis = 0;
  return millis;
}

}  // namespace

bool is_empty(const base::Json& value) {
  switch (value.type()) {
    case base::Json::value_t::null:
    case base::Json::value_t::discarded:
      return true;
    case base::Json::value_t::boolean:
      return !value.get<bool>();
    case base::Json::value_t::number_integer:
      return value.get<std::int64_t>() == 0;
    case base::Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() == 0;
    case base::Json::value_t::number_float:
      return value.get<double>() == 0.0;
    case base::Json::value_t::string:
      return text_of(value).empty();
    case base::Json::value_t::array:
    case base::Json::value_t::object:
      return value.empty();
    default:
      return false;
  }
}

const base::Json& member(const base::Json& object, std::string_view key) {
  if (!object.is_object()) return null_json();
  const auto it = object.find(key);
  return it == object.end() ? null_json() : *it;
}

// ---- kinds -------------------------------------------------------------

std::string _clean_kind(const base::Json& metadata_kind) {
  return is_text(metadata_kind) ? base::pytext::lower(text_of(metadata_kind)) : std::string();
}

bool _is_thinking_step(std::string_view kind, std::string_view tool) {
  return starts_with(tool, "agent_thinking") || (kind == "agent_thinking_step" && tool.empty());
}

bool _is_delegate_tool(std::string_view tool) {
  return std::any_of(kDelegateToolPrefixes.begin(), kDelegateToolPrefixes.end(),
                     [&](std::string_view prefix) { return starts_with(tool, prefix); });
}

bool _looks_like_uuid(std::string_view value) {
  std::size_t count = 0;
  for (char c : value) {
    if (c == '-') continue;
    if (!base::ascii::is_hex(c)) return false;
    ++count;
  }
  return count == 32 || count == 36;
}

bool _is_top_level_agent(std::string_view tool_name, const base::Json& metadata, std::string_view kind) {
  if (kind != "agent_step") return false;
  const base::Json& agent_name = member(metadata, "agent_name");
  if (is_text(agent_name) && !text_of(agent_name).empty() && tool_name == text_of(agent_name)) return true;
  return _looks_like_uuid(tool_name);
}

std::string _derive_step_kind(std::string_view tool_name, const base::Json& metadata) {
  const std::string kind = _clean_kind(member(metadata, "kind"));
  const std::string tool = base::pytext::lower(tool_name);
  if (_is_thinking_step(kind, tool)) return "thinking";
  if (_is_delegate_tool(tool)) return "delegate";
  if (kind == "agent_thinking_step" && !tool.empty()) return "tool";
  if (_is_top_level_agent(tool_name, metadata, kind)) return "agent";
  if (kind == "agent_step" && starts_with(tool, "delegate")) return "delegate";
  if (starts_with(tool, "agent_")) return "agent";
  if (kind == "agent_step") return tool.empty() ? "agent_step" : "tool";
  return kind.empty() ? "tool" : kind;
}

// ---- statuses and failures ---------------------------------------------

std::string _normalise_status(const base::Json& metadata_status, const base::Json& event_status,
                              const base::Json& task_state) {
  for (const base::Json* candidate : {&metadata_status, &event_status, &task_state}) {
    if (!is_text(*candidate)) continue;
    if (const auto status = status_for(base::pytext::lower(text_of(*candidate)))) return std::string(*status);
  }
  return "running";
}

std::optional<std::string> _extract_failure_reason(std::string_view status, const base::Json& task_state,
                                                   const base::Json& content) {
  const std::string state = is_text(task_state) ? base::pytext::lower(text_of(task_state)) : std::string();
  if (!in(status, kFailureStates) && !in(state, kFailureStates)) return std::nullopt;
  if (is_text(content)) {
    const auto trimmed = base::pytext::strip_view(text_of(content));
    if (!trimmed.empty()) return std::string(trimmed);
  }
  if (!state.empty()) return state;
  return std::nullopt;
}

base::Json _coalesce_metadata_value(std::string_view key, const base::Json& event, const base::Json& metadata,
                                    const base::Json& fallback) {
  if (const base::Json& value = member(event, key); !value.is_null()) return value;
  if (const base::Json& value = member(metadata, key); !value.is_null()) return value;
  return fallback;
}

std::optional<std::string> identity_text(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  return base::pytext::text_form(value);
}

// ---- durations ---------------------------------------------------------

std::pair<std::optional<std::int64_t>, std::optional<std::string>> _resolve_duration_from_event(
    const base::Json& tool_info, const base::Json& args) {
  for (const auto& [source, key] : {std::pair{&tool_info, "execution_time"}, std::pair{&tool_info, "duration_seconds"},
                                    std::pair{&args, "wait_seconds"}}) {
    const auto seconds = number_of(member(*source, key));
    if (!seconds) continue;
    if (const auto millis = event_milliseconds(*seconds)) {
      return {millis, std::string(source == &args ? "argument" : "metadata")};
    }
  }
  return {std::nullopt, std::nullopt};
}

void _update_server_timestamps(Step& step, std::optional<double> server_time, std::string_view status) {
  if (!server_time) return;
  if (status == "running") {
    if (!step.server_started_at) step.server_started_at = server_time;
    return;
  }
  step.server_finished_at = server_time;
  if (!step.server_started_at) step.server_started_at = server_time;
}

std::optional<std::int64_t> _calculate_server_duration(const Step& step, std::optional<double> server_time) {
  const auto start = step.server_started_at;
  const auto end = server_time ? server_time : step.server_finished_at;
  if (!start || !end) return std::nullopt;
  return event_milliseconds(*end - *start);
}

// ---- scopes ------------------------------------------------------------

std::optional<std::string> _derive_delegate_slug(const base::Json& tool_name) {
  if (!is_text(tool_name)) return std::nullopt;
  std::string_view text = base::pytext::strip_view(text_of(tool_name));
  for (std::string_view prefix : kDelegateSlugPrefixes) {
    if (starts_with(text, prefix)) {
      text.remove_prefix(prefix.size());
      break;
    }
  }
  std::string slug(text);
  std::replace(slug.begin(), slug.end(), '-', '_');
  slug = base::pytext::strip(slug);
  if (slug.empty()) return std::nullopt;
  return slug;
}

// ---- identifiers -------------------------------------------------------

std::optional<std::string> _normalise_identifier(const base::Json& value) {
  if (!is_text(value)) return std::nullopt;
  const auto trimmed = base::pytext::strip_view(text_of(value));
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::vector<std::string> _deduplicate_candidates(const std::vector<std::string>& candidates) {
  std::vector<std::string> unique;
  std::unordered_set<std::string_view> seen;
  for (const auto& candidate : candidates) {
    if (seen.insert(candidate).second) unique.push_back(candidate);
  }
  return unique;
}

std::vector<std::string> _extract_tool_call_ids(const base::Json& tool_calls) {
  std::vector<std::string> ids;
  if (!tool_calls.is_array()) return ids;
  for (const auto& call : tool_calls) {
    if (!call.is_object()) continue;
    if (auto id = _normalise_identifier(member(call, "id"))) ids.push_back(std::move(*id));
  }
  return ids;
}

std::vector<std::string> _collect_instance_ids(const base::Json& tool_info) {
  std::vector<std::string> candidates;
  if (auto id = _normalise_identifier(member(tool_info, "id"))) candidates.push_back(std::move(*id));
  for (auto& id : _extract_tool_call_ids(member(tool_info, "tool_calls"))) candidates.push_back(std::move(id));
  if (candidates.size() < 2) return candidates;
  return _deduplicate_candidates(candidates);
}

// ---- payload -----------------------------------------------------------

const base::Json& tool_info_of(const base::Json& metadata) {
  const base::Json& tool_info = member(metadata, "tool_info");
  return tool_info.is_object() && !tool_info.empty() ? tool_info : empty_object();
}

const base::Json* _first_tool_call(const base::Json& tool_info) {
  const base::Json& calls = member(tool_info, "tool_calls");
  if (!calls.is_array() || calls.empty() || !calls.front().is_object()) return nullptr;
  return &calls.front();
}

const base::Json& _resolve_tool_args(const base::Json& tool_info) {
  if (const base::Json& args = member(tool_info, "args"); args.is_object()) return args;
  if (const base::Json* call = _first_tool_call(tool_info)) {
    if (const base::Json& args = member(*call, "args"); args.is_object()) return args;
  }
  return empty_object();
}

std::string _resolve_tool_name(const base::Json& tool_info, const base::Json& metadata, const std::string& step_id) {
  const base::Json* value = &member(tool_info, "name");
  if (is_empty(*value)) {
    if (const base::Json* call = _first_tool_call(tool_info)) value = &member(*call, "name");
  }
  if (is_non_blank_text(*value)) return text_of(*value);
  if (!value->is_null()) return base::pytext::text_form(*value);
  if (const base::Json& agent_name = member(metadata, "agent_name"); is_non_blank_text(agent_name)) {
    return text_of(agent_name);
  }
  return step_id;
}

// ---- splitting ---------------------------------------------------------

bool _should_split_tool_calls(const base::Json& tool_calls) { return tool_calls.is_array() && tool_calls.size() > 1; }

bool _all_delegate_calls(const base::Json& tool_calls) {
  if (!tool_calls.is_array() || tool_calls.empty()) return false;
  for (const auto& call : tool_calls) {
    if (!call.is_object()) return false;
    const base::Json& name = member(call, "name");
    if (!is_text(name) || text_of(name).empty()) return false;
    if (!_is_delegate_tool(base::pytext::lower(text_of(name)))) return false;
  }
  return true;
}

std::string _derive_call_step_id(const base::Json& call, const std::string& base_step_id, std::size_t index) {
  if (auto id = _normalise_identifier(member(call, "id"))) return *id;
  return base_step_id + "#" + std::to_string(index);
}

std::optional<base::Json> _clone_tool_call(const base::Json& event, const base::Json& tool_info,
                                           const base::Json& call, const std::string& base_step_id,
                                           std::size_t index) {
  if (!call.is_object()) return std::nullopt;
  // The event copied whole, except that the batch's tool information (and
  // its list of calls) is not copied only to be replaced.
  const auto copy_except = [](const base::Json& object, std::string_view skipped) {
    base::Json out = base::Json::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
      out[it.key()] = it.key() == skipped ? base::Json(nullptr) : *it;
    }
    return out;
  };
  base::Json cloned = event.is_object() ? copy_except(event, "metadata") : base::Json::object();
  const base::Json& metadata = member(event, "metadata");
  base::Json& cloned_meta = cloned["metadata"];
  cloned_meta = metadata.is_object() ? copy_except(metadata, "tool_info") : base::Json::object();
  base::Json cloned_tool_info = copy_except(tool_info, "tool_calls");
  cloned_tool_info["tool_calls"] = base::Json::array({call});
  for (const char* field : {"name", "args", "id"}) {
    if (const base::Json& value = member(call, field); !is_empty(value)) cloned_tool_info[field] = value;
  }
  cloned_meta["tool_info"] = std::move(cloned_tool_info);
  cloned_meta["step_id"] = _derive_call_step_id(call, base_step_id, index);
  return cloned;
}

std::vector<base::Json> _split_multi_tool_event(const base::Json& event) {
  const base::Json& raw_metadata = member(event, "metadata");
  const base::Json& metadata = raw_metadata.is_object() ? raw_metadata : empty_object();
  const base::Json& raw_tool_info = member(metadata, "tool_info");
  const base::Json& tool_info = raw_tool_info.is_object() ? raw_tool_info : empty_object();
  const base::Json& tool_calls = member(tool_info, "tool_calls");
  if (!_should_split_tool_calls(tool_calls) || _all_delegate_calls(tool_calls)) return {};
  const base::Json& raw_step_id = member(metadata, "step_id");
  const std::string base_step_id = is_empty(raw_step_id) ? "step" : base::pytext::text_form(raw_step_id);
  std::vector<base::Json> clones;
  for (std::size_t index = 0; index < tool_calls.size(); ++index) {
    if (auto clone = _clone_tool_call(event, tool_info, tool_calls[index], base_step_id, index)) {
      clones.push_back(std::move(*clone));
    }
  }
  return clones;
}

}  // namespace steps_detail

}  // namespace rovid_uve
