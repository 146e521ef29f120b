// Run events of a hosted or local agent run: how one server-sent event
// becomes a run event, how run events are classed (their kind; streamed
// token, pending approval, sub-agent output, end of run), the run's
// metadata as its header shows it, and the structured result folded from
// what a run collected.
//
//   AgentRunRenderingManager manager;
//   if (auto ev = manager._parse_event(sse_event.to_json())) {
//     if (manager._is_final_event(*ev)) ...
//   }
//   AgentRunResult result = build_agent_run_result({.final_text = text, ...});
//
// The manager keeps no per-run state: everything of one run travels through
// its operations, so one manager serves any number of runs in turn.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/models/agent_runs.hpp"

namespace base::logging {
class Logger;
}

namespace http {
class Response;
}

namespace rovid_uve {

// The final text of a run that produced no visible text.
inline constexpr std::string_view NO_AGENT_RESPONSE_FALLBACK = "No agent response received.";
// The kinds that end a run.
inline constexpr std::array<std::string_view, 3> kFinalEventTypes = {"final_response", "error", "step_limit_exceeded"};
// The metadata key that marks output forwarded from a delegated sub-agent.
inline constexpr std::string_view kSubAgentEventMetadataKey = "is_sub_agent_event";

// What the run streaming needs of a renderer: to be told the run's facts at
// the start and again whenever they change.
class RunMetadataListener {
 public:
  virtual ~RunMetadataListener() = default;
  virtual void on_start(const base::Json& meta) = 0;
};

class AgentRunRenderingManager {
 public:
  // Keeps `logger`; without one it logs to "rovid_uve.client.run_rendering".
  explicit AgentRunRenderingManager(base::logging::Logger* logger = nullptr);

  base::logging::Logger& logger() const noexcept { return *logger_; }

  // --- run events ---------------------------------------------------------------
  // A server-sent event mapping ({"event", "id", "data"}) decoded from its
  // data, or an already decoded run event as it is; nothing for null, an
  // empty mapping, or data that is no JSON ("Non-JSON SSE fragment skipped"
  // at debug level).
  std::optional<base::Json> _parse_event(const base::Json& event) const;
  // metadata.kind when truthy, else event_type when truthy, else nothing.
  static std::optional<std::string> _get_event_kind(const base::Json& ev);
  // metadata.kind is "token" in any letter case.
  static bool _is_token_event(const base::Json& ev);
  // metadata.hitl.required is true and its decision is "pending".
  static bool _is_hitl_pending_event(const base::Json& event);
  // metadata.is_sub_agent_event is the literal true.
  static bool _is_forwarded_sub_agent_event(const base::Json& ev);
  // A forwarded event whose kind, in any letter case, ends a run.
  static bool _is_forwarded_sub_agent_terminal_event(const base::Json& ev);
  // The end of the run (never for forwarded sub-agent output): is_final or
  // final is the literal true, or the kind ends a run (exact letter case).
  static bool _is_final_event(const base::Json& ev);
  // The truthy content as text, or nothing.
  static std::optional<std::string> _extract_content_string(const std::optional<base::Json>& event);

  // --- run metadata -------------------------------------------------------------
  // {agent_id, agent_name, model, request_id, run_id, input_message}.
  base::Json build_initial_metadata(std::string_view agent_id, std::string_view message, const base::Json& kwargs) const;
  // The request id (x-request-id, else x-run-id) into request_id, and into
  // run_id while that is still null; re-announces when it found one.
  void _capture_request_id(const http::Response& stream_response, base::Json& meta, RunMetadataListener& renderer) const;
  void _update_meta_with_run_id(const base::Json& ev, base::Json& meta, RunMetadataListener& renderer) const;
  void _handle_run_info_event(const base::Json& ev, base::Json& meta, RunMetadataListener& renderer) const;
  // The well-known kinds (artifact, final_response, usage, run_info, error):
  // the new (final text, usage statistics), or nothing for any other kind.
  struct TextAndUsage {
    std::string final_text;
    base::Json stats_usage;
  };
  std::optional<TextAndUsage> _handle_metadata_kind(const std::optional<std::string>& kind, const base::Json& ev,
                                                    std::string final_text, base::Json stats_usage, base::Json& meta,
                                                    RunMetadataListener& renderer) const;

 private:
  base::logging::Logger* logger_;
};

// The text form of any value (a text unchanged).
std::string _coerce_to_string(const base::Json& value);
// A text with at least one character besides white space.
bool _has_visible_text(const base::Json& value);

struct RunResultInputs {
  std::string final_text;
  base::Json stats_usage = base::Json::object();
  base::Json meta = base::Json::object();
  std::optional<double> started_monotonic;
  std::optional<double> finished_monotonic;
  std::optional<std::vector<base::Json>> events;
  std::optional<std::string> request_id;
};

// The structured result of a finished run: text (or the fallback), token
// usage (the stream's, or the events' when it holds no total), execution
// steps, events, agent name, model, run id, request id and duration.
AgentRunResult build_agent_run_result(const RunResultInputs& inputs);

}  // namespace rovid_uve
