// The steps of the agent client's runs: the request of a run (JSON body or
// multipart form), the time-outs of the asynchronous run, and the stop rule
// of the collecting stream loop. Internal to the SDK; tests reach them on
// purpose.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "http/headers.hpp"
#include "http/request.hpp"
#include "rovid_uve/client/agents.hpp"
#include "rovid_uve/utils/client_utils/multipart.hpp"

namespace rovid_uve::detail {

// The parts of one run request; exactly one of `payload` and `data_payload`
// is set.
struct RunRequestData {
  std::optional<base::Json> payload;       // the JSON body
  std::optional<base::Json> data_payload;  // the form fields
  std::vector<http::FilePart> files_payload;
  http::Headers headers;                        // Accept: text/event-stream
  std::unique_ptr<MultipartData> multipart_data;  // owns the opened files

  // The session request that sends these parts.
  http::RequestOptions request_options() const;
};

// A value of the multipart form: JSON text (", " and ": " separators, keys
// in order, non-ASCII escaped) for the JSON fields, the value itself else.
base::Json encode_multipart_optional_field(std::string_view field_name, const base::Json& value);

// The request of a synchronous run: with a non-empty file list a multipart
// form of the message, the files and the optional run fields present and
// not null; else the JSON body {"input", "stream": true, ...kwargs} with
// "tty": true when asked.
RunRequestData prepare_sync_request_data(const std::string& message, const std::optional<std::vector<UploadFile>>& files,
                                         bool tty, const base::Json& kwargs);
// The same for the asynchronous run, which never sends "tty".
RunRequestData prepare_request_data(const std::string& message, const std::optional<std::vector<UploadFile>>& files,
                                    const base::Json& kwargs);

// "/agents/<id>/run".
std::string run_endpoint(std::string_view agent_id);

// The time-outs of one asynchronous run.
struct AsyncRunTimeouts {
  double deadline_seconds;      // T: the HTTP time-outs and the whole stream's bound
  base::Json deadline_text;     // T as given (an integer stays one), for the message
  base::Json timeout_seconds;   // the "timeout" field when present (even null), else 86400
  std::optional<std::string> agent_name;
};
AsyncRunTimeouts async_run_timeouts(const base::Json& request_timeout, const base::Json& kwargs);

// A number of seconds from a run's time-out value: a number, or nothing for
// null; base::TypeError for anything else.
std::optional<double> seconds_of(const base::Json& value, std::string_view what);

}  // namespace rovid_uve::detail

namespace rovid_uve {
class AgentRunRenderingManager;
class RunRenderer;
class RemoteHITLHandler;
class SseEventStream;
}  // namespace rovid_uve

namespace rovid_uve::detail {

// The collecting loop's stop rule, per event: whether to stop after it,
// whether it counts as final, and the count of events read after the
// first final one.
struct StopDecision {
  bool should_stop = false;
  bool is_final = false;
  int post_final_event_count = 0;
};
inline constexpr int kMaxPostFinalEvents = 5;
bool should_continue_processing(const std::optional<base::Json>& parsed, bool final_event_seen);
bool should_break_after_final(const std::optional<base::Json>& parsed, int post_final_event_count,
                              int max_post_final_events);
StopDecision should_stop_stream(const std::optional<base::Json>& parsed, bool final_event_seen,
                                int post_final_event_count, int max_post_final_events = kMaxPostFinalEvents);

// The collecting loop over a run's events: every event processed in full
// and every decoded event object kept, up to the first usage event after
// the first final event or the fifth event after it. The key controller is
// completed at the end, however the loop ends; it is not started here.
RunStreamOutputs collect_sse_events(const AgentRunRenderingManager& manager, SseEventStream& events,
                                    RunRenderer& renderer, base::Json& meta, RemoteHITLHandler* hitl_handler);

// Completes the renderer's key controller when it is enabled.
void cleanup_transcript_controller(RunRenderer& renderer);
// The renderer's close; an ordinary failure is logged at debug level
// ("Failed to close renderer during error cleanup: ...") and dropped.
void close_renderer(RunRenderer& renderer) noexcept;
// The handler's wait for its decisions, 30 seconds at most; an ordinary
// failure is logged at warning level ("Error waiting for HITL decisions:
// ...") and dropped. Nothing without a handler.
void wait_for_hitl_decisions(RemoteHITLHandler* hitl_handler) noexcept;

// The session request of a synchronous run: the run's parts with the run's
// time-out (a number: every phase; null: none) and no retries.
http::RequestOptions sync_run_request(const RunRequestData& request, const base::Json& timeout_seconds);

}  // namespace rovid_uve::detail
