// StreamProcessor: what the live renderer reads from every streamed run
// event. For each event it pulls out the fields the renderer routes on
// (kind, task and context ids, content, status, metadata) and keeps the
// latest elapsed time the server reported; for step events it extracts the
// tool calls from either metadata layout ("tool_calls" with "arguments", or
// "tool_info" with "args"); it keeps the tools and sub-agents the current
// event names, and the local time of each agent context's latest event.
//
// One processor per renderer, driven from the thread that consumes the
// stream; nothing here locks. Reading a key from a value that is no mapping
// (a "metadata" text, say) is an error that reaches the caller, except in
// the server-time step.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/utils/rendering/models.hpp"

namespace rovid_uve {

// One call entry of an event: its name, arguments and output as found.
struct ToolCallInfo {
  base::Json name;
  base::Json args = base::Json::object();
  base::Json output = nullptr;
  bool operator==(const ToolCallInfo&) const = default;
};

// The primary call (name, arguments, output) and every call entry.
struct ToolCallParse {
  base::Json tool_name = nullptr;
  base::Json tool_args = base::Json::object();
  base::Json tool_out = nullptr;
  std::vector<ToolCallInfo> tool_calls_info;
  bool operator==(const ToolCallParse&) const = default;
};

// Whether a tool delegates to a sub-agent.
using DelegationPredicate = std::function<bool(std::string_view tool_name)>;

class StreamProcessor {
 public:
  // The clock of update_timing; monotonic_now() when none is given.
  explicit StreamProcessor(MonotonicClock clock = {});

  // Monotonic seconds at which the stream started; the renderer writes it.
  std::optional<double> streaming_started_at;
  // The latest numeric "time" of an event's metadata.
  std::optional<double> server_elapsed_time;
  std::set<std::string> current_event_tools;
  std::set<std::string> current_event_sub_agents;
  // Panels the tool panel controller finished during the current event.
  std::set<std::string> current_event_finished_panels;
  std::unordered_map<std::string, double> last_event_time_by_ctx;

  // Empties the three per-event sets.
  void reset_event_tracking();
  // {"kind", "task_id", "context_id", "content", "status", "metadata"}.
  base::Json extract_event_metadata(const base::Json& event);

  // The same entries, read in place: each points into the event or at a
  // constant, so the event must outlive the result. Takes the server time
  // as extract_event_metadata does.
  struct EventFacts {
    const base::Json* kind;
    const base::Json* task_id;
    const base::Json* context_id;
    const base::Json* content;
    const base::Json* status;
    const base::Json* metadata;
  };
  EventFacts read_event_facts(const base::Json& event);
  ToolCallParse parse_tool_calls(const base::Json& event) const;
  // Records the tool names, and the sub-agent of every delegation tool.
  // Names that are no text are recorded in their text form; asking the
  // predicate about one is a TypeError, as for any tool name that is no text.
  void track_tools_and_agents(const base::Json& tool_name, const std::vector<ToolCallInfo>& tool_calls_info,
                              const DelegationPredicate& is_delegation_tool_func);
  std::set<std::string> get_current_event_tools() const { return current_event_tools; }
  std::set<std::string> get_current_event_sub_agents() const { return current_event_sub_agents; }
  // Stamps the context's latest event time when the id is a non-empty text.
  void update_timing(const base::Json& context_id);
  void update_timing(const std::optional<std::string>& context_id);

 private:
  void track_one(const base::Json& name, const DelegationPredicate& is_delegation_tool_func);
  MonotonicClock clock_;
};

namespace stream_detail {
ToolCallParse extract_metadata_tool_calls(const base::Json& metadata);
ToolCallParse extract_tool_calls_from_metadata(const base::Json& metadata);
ToolCallParse extract_tool_info_calls(const base::Json& tool_info);
// "delegate_to_x" -> "x", "delegate_x" -> "x" (every occurrence removed).
std::string extract_sub_agent_name(std::string_view tool_name);
}  // namespace stream_detail

}  // namespace rovid_uve
