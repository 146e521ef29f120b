// The steps of a run's structured result: usage accumulation, execution
// steps and the agent-name and model look-ups; and the synchronous stream
// loop over any server-sent event stream. Internal; the stream loop calls
// update_usage_from_event for events after the terminal one.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/models/agent_runs.hpp"

namespace rovid_uve {
class SseEventStream;
}

namespace rovid_uve::detail {

// Content that announces an artifact, not answer text: both stream loops
// leave it out of the final text.
inline constexpr std::string_view kArtifactPrefix = "Artifact received:";

// A server-sent event's data decoded as the manager's _parse_event decodes
// it (nothing for null, and for text that is no JSON after a debug record),
// read in place from the event's text.
std::optional<base::Json> parse_sse_data(const AgentRunRenderingManager& manager, std::string_view data);

// A usage event's "usage" mapping merged into the run's usage statistics,
// key by key (a later value replaces an earlier one); nothing for an empty
// or non-mapping "usage".
void merge_event_usage(const base::Json& ev, base::Json& stats_usage);

// The synchronous stream loop over `events`, from the key controller's
// start to its completion (process_stream_events without the response's
// request id).
StreamLoopResult consume_sse_events(const AgentRunRenderingManager& manager, SseEventStream& events,
                                    RunRenderer& renderer, base::Json& meta, RemoteHITLHandler* hitl_handler);

double calculate_duration(std::optional<double> started, std::optional<double> finished);
base::Json extract_usage_from_events(const base::Json& stats_usage, const std::optional<std::vector<base::Json>>& events);
base::Json& update_usage_from_event(const base::Json& event, base::Json& usage_stats);
base::Json& update_openai_tokens(const base::Json& event, base::Json& usage_stats);
base::Json& extract_nested_usage(const base::Json& metadata, base::Json& usage_stats);
base::Json& extract_usage_from_dict(const base::Json& source, base::Json& usage_stats);
std::string normalize_token_key(std::string_view key);
TokenUsage build_token_usage(const base::Json& usage_stats);
std::vector<ExecutionStep> build_execution_steps(const std::optional<std::vector<base::Json>>& events);
base::Json first_tool_call(const base::Json& tool_info);
base::Json extract_tool_name_from_event(const base::Json& metadata);
base::Json extract_tool_args_from_event(const base::Json& metadata);
base::Json extract_model_from_meta_or_events(const base::Json& meta, const std::optional<std::vector<base::Json>>& events);
base::Json extract_agent_name_from_meta_or_events(const base::Json& meta,
                                                  const std::optional<std::vector<base::Json>>& events);
std::string as_text_or_empty(const base::Json& value);
// The value of the first key present (even null or empty), else "".
base::Json check_dict_for_keys(const base::Json& source, std::initializer_list<std::string_view> keys);

}  // namespace rovid_uve::detail
