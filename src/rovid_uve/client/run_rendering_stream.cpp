// The synchronous stream loop of a hosted run: every server-sent event of
// the response decoded, handed to the approval handler when it is a pending
// approval, shown, and folded into the run's final text and usage; after
// the first final event only the usage of the rest of the stream counts.
#include <exception>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "http/response.hpp"
#include "rovid_uve/client/detail/run_rendering_internal.hpp"
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/hitl/remote.hpp"
#include "rovid_uve/utils/client_utils/sse_stream.hpp"
#include "rovid_uve/utils/pytext.hpp"
#include "rovid_uve/utils/rendering/models.hpp"

namespace rovid_uve {

namespace {

// The JSON text under a server-sent event's "data", decoded; a mapping
// without it is a KeyError, text that is no JSON a ValueError.
base::Json decode_data(const base::Json& event) {
  if (!event.is_object() || !event.contains("data")) throw base::KeyError("data");
  const base::Json& data = event["data"];
  return base::loads(data.is_string() ? data.get_ref<const std::string&>() : pytext::text_form(data));
}

}  // namespace

StreamLoopResult AgentRunRenderingManager::process_stream_events(const http::Response& stream_response,
                                                                 RunRenderer& renderer,
                                                                 const base::Json& timeout_seconds,
                                                                 const std::optional<std::string>& agent_name,
                                                                 base::Json& meta,
                                                                 RemoteHITLHandler* hitl_handler) const {
  _capture_request_id(stream_response, meta, renderer);
  SseEventStream events = iter_sse_events(stream_response, timeout_seconds, agent_name);
  return detail::consume_sse_events(*this, events, renderer, meta, hitl_handler);
}

namespace detail {

StreamLoopResult consume_sse_events(const AgentRunRenderingManager& manager, SseEventStream& events,
                                    RunRenderer& renderer, base::Json& meta, RemoteHITLHandler* hitl_handler) {
  using M = AgentRunRenderingManager;
  RunKeyController* controller = renderer.transcript_controller();
  M::_start_controller(controller);
  StreamLoopResult result;
  try {
    bool final_event_seen = false;
    while (const std::optional<ServerSentEvent> event = events.next()) {
      const std::optional<base::Json> ev = detail::parse_sse_data(manager, event->data);
      // Data that decodes to no event object is skipped like data that is no JSON.
      if (!ev || !ev->is_object()) continue;
      if (!result.started_monotonic) result.started_monotonic = M::_maybe_start_timer_from_parsed_event(*ev);
      if (final_event_seen) {
        result.stats_usage = manager._consume_post_final_event(*ev, std::move(result.stats_usage), controller);
        continue;
      }
      M::TextAndUsage next = manager._process_parsed_event_sync(*ev, renderer, std::move(result.final_text),
                                                                std::move(result.stats_usage), meta, hitl_handler);
      result.final_text = std::move(next.final_text);
      result.stats_usage = std::move(next.stats_usage);
      M::_poll_controller(controller);
      if (M::_is_final_event(*ev)) final_event_seen = true;
    }
  } catch (...) {
    try {
      M::_complete_controller(controller);
    } catch (...) {  // the failure that ended the stream is the one to report
    }
    throw;
  }
  M::_complete_controller(controller);
  result.finished_monotonic = monotonic_now();
  return result;
}

}  // namespace detail

AgentRunRenderingManager::TextAndUsage AgentRunRenderingManager::_process_single_event(
    const base::Json& event, RunRenderer& renderer, std::string final_text, base::Json stats_usage, base::Json& meta,
    RemoteHITLHandler* hitl_handler) const {
  base::Json ev;
  try {
    ev = decode_data(event);
  } catch (const base::ValueError&) {
    logger_->debug("Non-JSON SSE fragment skipped");
    return {std::move(final_text), std::move(stats_usage)};
  }
  // Data that decodes to something other than an event changes nothing.
  if (!ev.is_object()) return {std::move(final_text), std::move(stats_usage)};
  return _process_parsed_event_sync(ev, renderer, std::move(final_text), std::move(stats_usage), meta, hitl_handler);
}

AgentRunRenderingManager::TextAndUsage AgentRunRenderingManager::_process_parsed_event_sync(
    const base::Json& ev, RunRenderer& renderer, std::string final_text, base::Json stats_usage, base::Json& meta,
    RemoteHITLHandler* hitl_handler) const {
  if (hitl_handler != nullptr && _is_hitl_pending_event(ev)) {
    try {
      hitl_handler->handle_hitl_event(ev);
    } catch (const std::exception& error) {
      logger_->error("HITL handler error: " + std::string(error.what()));
    }
  }
  const std::optional<std::string> kind = _get_event_kind(ev);
  if (!_is_forwarded_sub_agent_terminal_event(ev)) renderer.on_event(ev);
  // The well-known kinds take the accumulators over; the answer text is
  // moved, never copied, so a long answer stays linear.
  if (kind && (*kind == "artifact" || *kind == "final_response" || *kind == "usage" || *kind == "run_info" ||
               *kind == "error")) {
    return *_handle_metadata_kind(kind, ev, std::move(final_text), std::move(stats_usage), meta, renderer);
  }
  if (ev.is_object() && ev.contains("content") && base::py_truthy(ev["content"]) && kind != "agent_step" &&
      kind != "status_update") {
    final_text = _handle_content_event(ev, std::move(final_text));
  }
  return {std::move(final_text), std::move(stats_usage)};
}

base::Json AgentRunRenderingManager::_consume_post_final_event(const base::Json& parsed_event, base::Json stats_usage,
                                                               RunKeyController* controller) const {
  if (!stats_usage.is_object()) stats_usage = base::Json::object();
  detail::update_usage_from_event(parsed_event, stats_usage);
  _poll_controller(controller);
  return stats_usage;
}

std::string AgentRunRenderingManager::_handle_content_event(const base::Json& ev, std::string final_text) {
  if (_is_forwarded_sub_agent_event(ev)) return final_text;
  std::string content;
  if (ev.is_object() && ev.contains("content")) content = _coerce_to_string(ev["content"]);
  if (content.starts_with(detail::kArtifactPrefix)) return final_text;
  if (_is_token_event(ev)) {
    final_text += content;  // in place: a long answer of many tokens stays linear
    return final_text;
  }
  return content;
}

std::optional<double> AgentRunRenderingManager::_maybe_start_timer(const base::Json& event) const {
  try {
    return _maybe_start_timer_from_parsed_event(decode_data(event));
  } catch (const base::ValueError&) {
    return std::nullopt;
  }
}

std::optional<double> AgentRunRenderingManager::_maybe_start_timer_from_parsed_event(const base::Json& ev) {
  if (!ev.is_object()) return std::nullopt;
  const auto metadata = ev.find("metadata");
  if (ev.contains("content") || ev.contains("status") || (metadata != ev.end() && base::py_truthy(*metadata))) {
    return monotonic_now();
  }
  return std::nullopt;
}

}  // namespace rovid_uve
