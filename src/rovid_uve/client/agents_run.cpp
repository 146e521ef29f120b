// The synchronous run: its request, the stream execution through the
// rendering manager (or the collecting loop of a traced or exported run),
// the wait for approval decisions, the transcript file and the result.
#include <exception>
#include <utility>

#include "base/datetime.hpp"
#include "base/errors.hpp"
#include "base/interrupt.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "http/session.hpp"
#include "rovid_uve/client/agents.hpp"
#include "rovid_uve/client/detail/agents_run_internal.hpp"
#include "rovid_uve/client/detail/run_rendering_internal.hpp"
#include "rovid_uve/hitl/remote.hpp"
#include "rovid_uve/transcript/export.hpp"
#include "rovid_uve/utils/client_utils/sse_stream.hpp"
#include "rovid_uve/utils/filesystem_runtime_config.hpp"
#include "rovid_uve/utils/rendering/models.hpp"

namespace rovid_uve {

namespace detail {

bool should_continue_processing(const std::optional<base::Json>& parsed, bool final_event_seen) {
  return parsed && parsed->is_object() && !parsed->empty() && AgentRunRenderingManager::_is_final_event(*parsed) &&
         !final_event_seen;
}

bool should_break_after_final(const std::optional<base::Json>& parsed, int post_final_event_count,
                              int max_post_final_events) {
  if (!parsed) return post_final_event_count >= max_post_final_events;
  if (AgentRunRenderingManager::_get_event_kind(*parsed) == std::optional<std::string>("usage")) return true;
  return post_final_event_count >= max_post_final_events;
}

StopDecision should_stop_stream(const std::optional<base::Json>& parsed, bool final_event_seen,
                                int post_final_event_count, int max_post_final_events) {
  if (should_continue_processing(parsed, final_event_seen)) return {false, true, post_final_event_count};
  if (!final_event_seen) return {false, false, post_final_event_count};
  const int count = post_final_event_count + 1;
  return {should_break_after_final(parsed, count, max_post_final_events), true, count};
}

void cleanup_transcript_controller(RunRenderer& renderer) {
  RunKeyController* controller = renderer.transcript_controller();
  if (controller != nullptr && controller->enabled()) controller->on_stream_complete();
}

void close_renderer(RunRenderer& renderer) noexcept {
  try {
    renderer.close();
  } catch (const std::exception& e) {
    agents_logger().debug(std::string("Failed to close renderer during error cleanup: ") + e.what());
  }
}

void wait_for_hitl_decisions(RemoteHITLHandler* hitl_handler) noexcept {
  if (hitl_handler == nullptr) return;
  try {
    hitl_handler->wait_for_pending_decisions(30.0);
  } catch (const std::exception& e) {
    agents_logger().warning(std::string("Error waiting for HITL decisions: ") + e.what());
  }
}

http::RequestOptions sync_run_request(const RunRequestData& request, const base::Json& timeout_seconds) {
  http::RequestOptions options = request.request_options();
  const std::optional<double> seconds = seconds_of(timeout_seconds, "timeout");
  if (seconds) {
    options.timeout = http::Timeout::all(*seconds);
  } else {
    options.timeout = base::null;
  }
  return options;
}

RunStreamOutputs collect_sse_events(const AgentRunRenderingManager& manager, SseEventStream& events,
                                    RunRenderer& renderer, base::Json& meta, RemoteHITLHandler* hitl_handler) {
  RunStreamOutputs out;
  out.collected_events.emplace();
  bool final_event_seen = false;
  int post_final_event_count = 0;
  try {
    while (const std::optional<ServerSentEvent> event = events.next()) {
      base::raise_if_keyboard_interrupt();
      std::optional<base::Json> parsed = detail::parse_sse_data(manager, event->data);
      // Data that decodes to something other than an object is no run
      // event: it is neither kept nor shown, and counts like undecodable data.
      if (parsed && !parsed->is_object()) parsed.reset();
      if (parsed && !out.started_monotonic) {
        out.started_monotonic = AgentRunRenderingManager::_maybe_start_timer_from_parsed_event(*parsed);
      }
      if (parsed && !parsed->empty()) out.collected_events->push_back(*parsed);
      if (parsed) {
        auto step = manager._process_parsed_event_sync(*parsed, renderer, std::move(out.final_text),
                                                       std::move(out.stats_usage), meta, hitl_handler);
        out.final_text = std::move(step.final_text);
        out.stats_usage = std::move(step.stats_usage);
      }
      const StopDecision decision = should_stop_stream(parsed, final_event_seen, post_final_event_count);
      post_final_event_count = decision.post_final_event_count;
      if (decision.is_final && !final_event_seen) {
        final_event_seen = true;
        continue;
      }
      if (decision.should_stop) break;
    }
  } catch (...) {
    cleanup_transcript_controller(renderer);
    throw;
  }
  cleanup_transcript_controller(renderer);
  out.finished_monotonic = monotonic_now();
  return out;
}

}  // namespace detail

namespace {

std::optional<std::string> text_member(const base::Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return std::nullopt;
  return object[key].get<std::string>();
}

}  // namespace

std::shared_ptr<RunRenderer> AgentClient::_create_renderer(const RunAgentRenderer& renderer, bool verbose) {
  AgentRunRenderingManager& manager = _get_renderer_manager();
  if (const auto* own = std::get_if<std::shared_ptr<RunRenderer>>(&renderer); own && *own) return *own;
  const RendererSpec spec =
      std::holds_alternative<RendererSpec>(renderer) ? std::get<RendererSpec>(renderer) : RendererSpec();
  return rich_run_renderer(manager.create_renderer(spec, {.verbose = verbose}));
}

StreamLoopResult AgentClient::_process_stream_events(const http::Response& stream_response, RunRenderer& renderer,
                                                     const base::Json& timeout_seconds,
                                                     const std::optional<std::string>& agent_name, base::Json& meta,
                                                     RemoteHITLHandler* hitl_handler) {
  return _get_renderer_manager().process_stream_events(stream_response, renderer, timeout_seconds, agent_name, meta,
                                                       hitl_handler);
}

RunStreamOutputs AgentClient::_process_stream_events_with_collection(
    const http::Response& stream_response, RunRenderer& renderer, const base::Json& timeout_seconds,
    const std::optional<std::string>& agent_name, base::Json& meta, RemoteHITLHandler* hitl_handler) {
  const std::optional<std::string> request_id = extract_request_id({.response = &stream_response});
  SseEventStream events = iter_sse_events(stream_response, timeout_seconds, agent_name);
  RunStreamOutputs out = detail::collect_sse_events(_get_renderer_manager(), events, renderer, meta, hitl_handler);
  out.request_id = request_id;
  return out;
}

RunStreamOutputs AgentClient::_execute_sync_run_stream(std::string_view agent_id, const detail::RunRequestData& request,
                                                       const base::Json& timeout_seconds, RunRenderer& renderer,
                                                       base::Json& meta, bool should_collect_events,
                                                       RemoteHITLHandler* hitl_handler, const base::Json& kwargs) {
  ensure_session_alive();
  const std::shared_ptr<http::Session> session = http_session();
  http::Response response =
      session->stream("POST", detail::run_endpoint(agent_id), detail::sync_run_request(request, timeout_seconds));
  try {
    raise_for_error_status(response);
    const std::optional<std::string> agent_name = text_member(kwargs, "agent_name");
    RunStreamOutputs out;
    if (should_collect_events) {
      out = _process_stream_events_with_collection(response, renderer, timeout_seconds, agent_name, meta,
                                                   hitl_handler);
    } else {
      StreamLoopResult loop =
          _process_stream_events(response, renderer, timeout_seconds, agent_name, meta, hitl_handler);
      out.final_text = std::move(loop.final_text);
      out.stats_usage = std::move(loop.stats_usage);
      out.started_monotonic = loop.started_monotonic;
      out.finished_monotonic = loop.finished_monotonic;
      out.request_id = extract_request_id({.response = &response}).value_or("");
    }
    response.close();
    return out;
  } catch (...) {
    response.close();
    throw;
  }
}

std::string AgentClient::_finalize_renderer(RunRenderer& renderer, const RunStreamOutputs& outputs) {
  return finalize_render_manager(_get_renderer_manager(), renderer, outputs.final_text, outputs.stats_usage,
                                 outputs.started_monotonic, outputs.finished_monotonic);
}

RunAgentOutput AgentClient::run_agent(std::string_view agent_id, const std::string& message, RunAgentOptions options) {
  base::Json kwargs = options.kwargs.is_object() ? options.kwargs : base::Json::object();
  if (options.vx_connectors_token) kwargs["vx_connectors_token"] = *options.vx_connectors_token;
  if (options.runtime_config) kwargs["runtime_config"] = *validate_runtime_filesystem_env(options.runtime_config);
  const ExportOptions export_options = resolve_export_options(options.export_transcript, options.export_dir);
  const bool should_collect_events = options.trace || export_options.enabled;

  detail::RunRequestData request = detail::prepare_sync_request_data(message, options.files, options.tty, kwargs);
  const bool verbose = kwargs.contains("verbose") && base::py_truthy(kwargs["verbose"]);
  AgentRunRenderingManager& manager = _get_renderer_manager();
  const std::shared_ptr<RunRenderer> renderer = _create_renderer(options.renderer, verbose);
  base::Json meta = manager.build_initial_metadata(agent_id, message, kwargs);
  AgentRunRenderingManager::start_renderer(*renderer, meta);
  const base::Json timeout_seconds = compute_timeout_seconds(kwargs);

  RunStreamOutputs outputs;
  {
    // Ctrl+C stops the stream (and only the stream) with KeyboardInterrupt.
    base::KeyboardInterruptScope interrupts;
    std::exception_ptr failure;
    try {
      outputs = _execute_sync_run_stream(agent_id, request, timeout_seconds, *renderer, meta, should_collect_events,
                                         options.hitl_handler, kwargs);
      base::raise_if_keyboard_interrupt();
    } catch (...) {
      failure = std::current_exception();
      detail::close_renderer(*renderer);
    }
    if (request.multipart_data) request.multipart_data->close();
    if (failure) std::rethrow_exception(failure);
  }

  detail::wait_for_hitl_decisions(options.hitl_handler);
  try {
    const std::string transcript_output = derive_transcript_output(renderer.get(), outputs.final_text);
    if (export_options.enabled && export_options.directory) {
      write_sdk_transcript(SdkTranscript{
          .events = outputs.collected_events.value_or(std::vector<base::Json>{}),
          .created_at = base::DateTime::now_utc(),
          .final_output = !outputs.final_text.empty() ? outputs.final_text : transcript_output,
          .renderer_output = transcript_output,
          .agent_id = std::string(agent_id),
          .agent_name = text_member(meta, "agent_name"),
          .model = text_member(meta, "model"),
          .server_run_id = text_member(meta, "run_id"),
          .started_at = base::json_or_null(outputs.started_monotonic),
          .finished_at = outputs.finished_monotonic,
          .meta = meta,
          .destination_dir = *export_options.directory,
          .source = "sdk_remote",
      });
    }
    if (options.trace) {
      meta["request_id"] = base::json_or_null(outputs.request_id);
      AgentRunResult result = build_agent_run_result({.final_text = outputs.final_text,
                                                      .stats_usage = outputs.stats_usage,
                                                      .meta = meta,
                                                      .started_monotonic = outputs.started_monotonic,
                                                      .finished_monotonic = outputs.finished_monotonic,
                                                      .events = outputs.collected_events,
                                                      .request_id = outputs.request_id});
      // A traced run is not completed on screen, but its renderer is still
      // closed: its live display and key reader must not outlive the run.
      detail::close_renderer(*renderer);
      return result;
    }
  } catch (...) {
    detail::close_renderer(*renderer);
    throw;
  }
  return _finalize_renderer(*renderer, outputs);
}

}  // namespace rovid_uve
