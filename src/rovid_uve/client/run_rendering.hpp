// The rendering of one agent run, hosted or local: how a server-sent event
// becomes a run event and how run events are classed (their kind; streamed
// token, pending approval, sub-agent output, end of run); the renderer a
// run is shown on and the key controller beside it; the stream loops that
// feed a run's events to its renderer and keep its final text, token usage
// and timing; the renderer's finalisation and the text a caller gets back;
// the run's metadata as its header shows it; and the structured result
// folded from what a run collected.
//
//   AgentRunRenderingManager manager;
//   auto renderer = manager.create_renderer("minimal");
//   RichStreamRunRenderer run_renderer(renderer);
//   base::Json meta = manager.build_initial_metadata(agent_id, message, kwargs);
//   AgentRunRenderingManager::start_renderer(run_renderer, meta);
//   auto loop = manager.process_stream_events(response, run_renderer, timeout, name, meta);
//   std::string text = finalize_render_manager(manager, run_renderer, loop.final_text, loop.stats_usage,
//                                              loop.started_monotonic, loop.finished_monotonic);
//
// The manager keeps no per-run state: everything of one run travels through
// its operations, so one manager serves any number of runs in turn.
//
// Threads: the synchronous loop runs on its caller's thread; the
// asynchronous loop runs the same steps on a worker thread of its own and
// hands back a future (dropping the future waits for the loop to end; stop
// it early through its stop token). A renderer's key controller (the transcript toggle)
// reads the keyboard on its own thread; the loops only call its hooks, and
// its poll goes through the controller's one key reader.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/errors.hpp"
#include "base/json.hpp"
#include "rovid_uve/models/agent_runs.hpp"

namespace base::logging {
class Logger;
}

namespace http {
class Response;
}

namespace rovid_uve {

class AsyncSseEventStream;
class RemoteHITLHandler;
class RichStreamRenderer;
struct RunStats;
class TranscriptModeMixin;
class TranscriptToggleController;
struct TranscriptBuffer;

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

// The key controller a stream loop drives beside its renderer: the
// transcript toggle of a run on a terminal, bound to that renderer. Its
// poll reads waiting keys through the controller's one key reader.
class RunKeyController {
 public:
  virtual ~RunKeyController() = default;
  // Whether it can read keys at all; a disabled controller is never driven.
  virtual bool enabled() const = 0;
  virtual void on_stream_start() = 0;
  virtual void poll() = 0;
  virtual void on_stream_complete() = 0;
};

// A transcript toggle controller bound to the renderer it switches: the
// key controller of a renderer with a transcript view. Its poll reads the
// waiting keys through the controller's one key reader, the one its key
// thread uses too, so the stream loop never becomes a second reader of
// the terminal.
class TranscriptToggleBinding final : public RunKeyController {
 public:
  // The renderer must outlive the binding.
  TranscriptToggleBinding(std::shared_ptr<TranscriptToggleController> controller, TranscriptModeMixin& renderer);
  bool enabled() const override;
  void on_stream_start() override;
  void poll() override;
  void on_stream_complete() override;
  const std::shared_ptr<TranscriptToggleController>& controller() const { return controller_; }

 private:
  std::shared_ptr<TranscriptToggleController> controller_;
  TranscriptModeMixin& renderer_;
};

// Where a renderer keeps a run's text, for its finalisation; every part is
// optional. A renderer with a per-run state names the state's final text
// and buffer; one without names a buffer and a final text of its own, or
// nothing.
struct RendererTextParts {
  bool has_state = false;
  std::string* state_final_text = nullptr;
  TranscriptBuffer* state_buffer = nullptr;
  // A caller's buffer kept in step with the state's: what is written back
  // into the state's buffer is appended to it too.
  TranscriptBuffer* state_buffer_mirror = nullptr;
  TranscriptBuffer* buffer = nullptr;
  std::string* final_text = nullptr;
};

// What the run streaming drives of a renderer: the run's facts, its events
// one at a time, its completion. RichStreamRunRenderer puts a
// RichStreamRenderer behind it; a program may bring a renderer of its own.
class RunRenderer : public RunMetadataListener {
 public:
  virtual void on_event(const base::Json& ev) = 0;
  virtual void on_complete(const RunStats& stats) = 0;
  // Stops any live display and lets go of what the renderer holds.
  virtual void close() {}
  // The key controller attached to the renderer, if any.
  virtual RunKeyController* transcript_controller() { return nullptr; }
  virtual RendererTextParts text_parts() { return {}; }
  // Hands `use` the text parts, guarded as the renderer needs (a renderer
  // whose other threads read them holds its lock meanwhile).
  virtual void use_text_parts(const std::function<void(const RendererTextParts&)>& use) { use(text_parts()); }
};

// The console renderer of a run behind RunRenderer: every call goes to the
// renderer; its attached transcript toggle (when there is one) is driven
// with the renderer; finalisation writes into its state, under its lock.
class RichStreamRunRenderer final : public RunRenderer {
 public:
  explicit RichStreamRunRenderer(std::shared_ptr<RichStreamRenderer> renderer);
  ~RichStreamRunRenderer() override;

  void on_start(const base::Json& meta) override;
  void on_event(const base::Json& ev) override;
  void on_complete(const RunStats& stats) override;
  void close() override;
  RunKeyController* transcript_controller() override;
  RendererTextParts text_parts() override;
  void use_text_parts(const std::function<void(const RendererTextParts&)>& use) override;

  RichStreamRenderer& renderer() const { return *renderer_; }

 private:
  std::shared_ptr<RichStreamRenderer> renderer_;
  std::unique_ptr<TranscriptToggleBinding> toggle_;
};

// A RichStreamRunRenderer for the renderer.
std::shared_ptr<RunRenderer> rich_run_renderer(std::shared_ptr<RichStreamRenderer> renderer);

// What create_renderer is asked for: a renderer to use as it is, a name
// ("silent", "minimal" or "verbose" in any letter case; any other text
// counts as none), or none at all. A JSON text is a name; any other JSON
// value counts as none.
struct RendererSpec {
  RendererSpec() = default;
  RendererSpec(std::nullptr_t) {}
  RendererSpec(std::shared_ptr<RichStreamRenderer> renderer) : value(std::move(renderer)) {}
  RendererSpec(std::string name) : value(std::move(name)) {}
  RendererSpec(std::string_view name) : value(std::string(name)) {}
  RendererSpec(const char* name) : value(std::string(name)) {}
  RendererSpec(const base::Json& value);

  std::variant<std::monostate, std::shared_ptr<RichStreamRenderer>, std::string> value;
};

struct CreateRendererOptions {
  bool verbose = false;
};

// What a stream loop ends with: the final text, the token usage, and the
// monotonic clock readings (seconds) of the stream's start (none until
// known) and of its end.
struct StreamLoopResult {
  std::string final_text;
  base::Json stats_usage = base::Json::object();
  std::optional<double> started_monotonic;
  double finished_monotonic = 0.0;
};

// A source of run events for the asynchronous loop, which pulls from it on
// its worker thread: next() waits for the next item (a server-sent event
// mapping or an already decoded run event) and gives nothing at the end; a
// failure of the source is thrown from it. Once `stop` is requested it
// gives up waiting with RunCancelledError.
class RunEventSource {
 public:
  virtual ~RunEventSource() = default;
  virtual std::optional<base::Json> next(std::stop_token stop) = 0;
};

// The events of an asynchronous server-sent event stream, as mappings
// {"event", "id", "data"}. The stream must outlive the source.
class SseRunEventSource final : public RunEventSource {
 public:
  explicit SseRunEventSource(AsyncSseEventStream& stream) : stream_(stream) {}
  std::optional<base::Json> next(std::stop_token stop) override;

 private:
  AsyncSseEventStream& stream_;
};

struct AsyncStreamOptions {
  // Final responses are not shown by the loop (finalisation shows them).
  bool skip_final_render = true;
  // Asks the loop to stop: it stops waiting for the source and its future
  // fails with RunCancelledError.
  std::stop_token stop_token;
};

// The asynchronous loop was asked to stop.
class RunCancelledError : public base::Exception {
 public:
  RunCancelledError() : base::Exception("The run was cancelled") {}
  std::string_view type_name() const noexcept override { return "CancelledError"; }
};

// A failure that carries the outcome of a check, such as a guardrail's;
// the asynchronous loop reads the outcome's "reason".
class ErrorWithResult {
 public:
  virtual ~ErrorWithResult() = default;
  // The outcome: an object, or null when there is none.
  virtual base::Json result() const = 0;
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

  // --- renderer and key controller ----------------------------------------------
  // A renderer for `renderer_spec` with a new transcript buffer attached as
  // its captured_transcript_buffer: the given renderer itself, or a new
  // silent, minimal or verbose one for those names, else the verbose one
  // when `verbose` is set, else the default one with `verbose`. Every new
  // renderer prints on a new console on the process's output, except the
  // silent one, whose console prints nothing at all.
  std::shared_ptr<RichStreamRenderer> create_renderer(const RendererSpec& renderer_spec,
                                                      const CreateRendererOptions& options = {}) const;
  static std::shared_ptr<RichStreamRenderer> _attach_buffer(std::shared_ptr<RichStreamRenderer> renderer,
                                                            std::shared_ptr<TranscriptBuffer> buffer);
  // Announces the run: the renderer's on_start with the run's metadata.
  static void start_renderer(RunMetadataListener& renderer, const base::Json& meta);
  // The hooks act only on a present, enabled controller.
  static bool _controller_enabled(const RunKeyController* controller);
  static void _start_controller(RunKeyController* controller);
  static void _poll_controller(RunKeyController* controller);
  static void _complete_controller(RunKeyController* controller);

  // --- synchronous stream -------------------------------------------------------
  // Reads the run's server-sent events to the end of the stream: the
  // response's request id into `meta`, every decodable event through
  // _process_parsed_event_sync up to the first final event, after it only
  // the usage each event carries. The key controller is started before the
  // first event, polled after each and completed at the end, also when a
  // failure (a time-out becomes AgentTimeoutError) ends the stream.
  StreamLoopResult process_stream_events(const http::Response& stream_response, RunRenderer& renderer,
                                         const base::Json& timeout_seconds,
                                         const std::optional<std::string>& agent_name, base::Json& meta,
                                         RemoteHITLHandler* hitl_handler = nullptr) const;
  // One server-sent event mapping, decoded and processed in full; data that
  // is no JSON is logged at debug level and changes nothing. A mapping
  // without "data" throws base::KeyError.
  TextAndUsage _process_single_event(const base::Json& event, RunRenderer& renderer, std::string final_text,
                                     base::Json stats_usage, base::Json& meta,
                                     RemoteHITLHandler* hitl_handler = nullptr) const;
  // A pending approval to the handler (its failures are logged), the event
  // to the renderer (unless it is a sub-agent's own terminal event), the
  // well-known kinds, then the content.
  TextAndUsage _process_parsed_event_sync(const base::Json& ev, RunRenderer& renderer, std::string final_text,
                                          base::Json stats_usage, base::Json& meta,
                                          RemoteHITLHandler* hitl_handler = nullptr) const;
  // An event after the final one: its usage merged, the controller polled.
  base::Json _consume_post_final_event(const base::Json& parsed_event, base::Json stats_usage,
                                       RunKeyController* controller) const;
  // The final text after a content event: unchanged for sub-agent output
  // and artifact notices, extended by a token, replaced by anything else.
  static std::string _handle_content_event(const base::Json& ev, std::string final_text);
  // The clock now when the event carries stream payload ("content" or
  // "status", or truthy "metadata"), else nothing.
  std::optional<double> _maybe_start_timer(const base::Json& event) const;
  static std::optional<double> _maybe_start_timer_from_parsed_event(const base::Json& ev);

  // --- finalisation -------------------------------------------------------------
  // Hands the run's timing and usage to the renderer's on_complete, after
  // writing the final text (or the text the renderer collected) back into
  // the renderer where it has none; returns the final text, else the
  // collected text, else NO_AGENT_RESPONSE_FALLBACK.
  std::string finalize_renderer(RunRenderer& renderer, const std::string& final_text, const base::Json& stats_usage,
                                std::optional<double> started_monotonic,
                                std::optional<double> finished_monotonic) const;
  static void _ensure_renderer_final_content(RunRenderer& renderer, const std::string& text);
  static void ensure_final_content(const RendererTextParts& parts, const std::string& text);
  static void _ensure_renderer_text(const RendererTextParts& renderer, const std::string& text_value);
  static void _ensure_state_final_text(const RendererTextParts& state, const std::string& text_value);
  static void _ensure_state_buffer(const RendererTextParts& state, const std::string& text_value);

  // --- asynchronous stream ------------------------------------------------------
  // The asynchronous twin of process_stream_events, on a worker thread: the
  // clock starts at the first item, usage events are not shown, a final
  // response only when `skip_final_render` is off, and a non-token content
  // event repeating the last content is not shown again. A failure that
  // names a guardrail becomes the final text "⚠️ Guardrail violation: ..."
  // (start time then none); any other failure, and a cancellation, reach
  // the future after the key controller is completed. The manager,
  // `event_stream`, `renderer` and `meta` must outlive the loop.
  std::future<StreamLoopResult> async_process_stream_events(RunEventSource& event_stream, RunRenderer& renderer,
                                                            base::Json& meta, AsyncStreamOptions options = {}) const;
  // The same, run on the caller's thread.
  StreamLoopResult run_async_stream_loop(RunEventSource& event_stream, RunRenderer& renderer, base::Json& meta,
                                         const AsyncStreamOptions& options = {}) const;
  struct ConsumedStream {
    std::string final_text;
    base::Json stats_usage;
    std::optional<double> started_monotonic;
  };
  // `stats_usage` holds the usage merged so far also when a failure ends the
  // loop.
  ConsumedStream _consume_event_stream(RunEventSource& event_stream, RunRenderer& renderer,
                                       std::string final_text, base::Json& stats_usage, base::Json& meta,
                                       bool skip_final_render, std::optional<std::string> last_rendered_content,
                                       RunKeyController* controller, std::stop_token stop = {}) const;
  TextAndUsage _handle_parsed_event(const base::Json& ev, RunRenderer& renderer, std::string final_text,
                                    base::Json stats_usage, base::Json& meta, bool skip_final_render = true,
                                    const std::optional<std::string>& last_rendered_content = std::nullopt) const;
  using AsyncEventHandler = TextAndUsage (AgentRunRenderingManager::*)(const base::Json&, RunRenderer&, std::string,
                                                                       base::Json, base::Json&, bool) const;
  static std::optional<AsyncEventHandler> _get_event_handler(const std::optional<std::string>& kind,
                                                             const base::Json& ev);
  TextAndUsage _handle_usage_event(const base::Json& ev, RunRenderer& renderer, std::string final_text,
                                   base::Json stats_usage, base::Json& meta, bool skip_final_render) const;
  TextAndUsage _handle_final_response_event(const base::Json& ev, RunRenderer& renderer, std::string final_text,
                                            base::Json stats_usage, base::Json& meta, bool skip_final_render) const;
  TextAndUsage _handle_run_info_event_wrapper(const base::Json& ev, RunRenderer& renderer, std::string final_text,
                                              base::Json stats_usage, base::Json& meta, bool skip_final_render) const;
  TextAndUsage _handle_error_event(const base::Json& ev, RunRenderer& renderer, std::string final_text,
                                   base::Json stats_usage, base::Json& meta, bool skip_final_render) const;
  TextAndUsage _handle_render_only_event(const base::Json& ev, RunRenderer& renderer, std::string final_text,
                                         base::Json stats_usage, base::Json& meta, bool skip_final_render) const;
  TextAndUsage _handle_content_event_async(const base::Json& ev, RunRenderer& renderer, std::string final_text,
                                           base::Json stats_usage,
                                           const std::optional<std::string>& last_rendered_content) const;
  TextAndUsage _accumulate_content_event_async(const base::Json& ev, RunRenderer& renderer, std::string final_text,
                                               base::Json stats_usage,
                                               const std::optional<std::string>& last_rendered_content,
                                               const std::string& content_str) const;

 private:
  base::logging::Logger* logger_;
};

// The manager's finalize_renderer with the same arguments.
std::string finalize_render_manager(const AgentRunRenderingManager& manager, RunRenderer& renderer,
                                    const std::string& final_text, const base::Json& stats_usage,
                                    std::optional<double> started_monotonic, std::optional<double> finished_monotonic);
// The text a transcript stores: the final text, else what the renderer (if
// any) collected, else NO_AGENT_RESPONSE_FALLBACK. Changes nothing.
std::string derive_transcript_output(RunRenderer* renderer, const std::string& final_text);
// The run time-out of a run call's keyword arguments: "timeout" as given
// (null when given as null), else DEFAULT_AGENT_RUN_TIMEOUT.
base::Json compute_timeout_seconds(const base::Json& kwargs);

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
