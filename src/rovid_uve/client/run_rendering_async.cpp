// The asynchronous stream loop: the events of a source (a hosted stream or a
// local run) pulled on a worker thread, routed by kind, shown selectively
// and folded into the run's final text and usage. A failure that names a
// guardrail ends the run with the guardrail's text instead of an error.
#include <chrono>
#include <exception>

#include "base/pyrepr.hpp"
#include "rovid_uve/client/detail/run_rendering_internal.hpp"
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/client_utils/sse_stream.hpp"
#include "rovid_uve/utils/rendering/models.hpp"

namespace rovid_uve {

namespace {

constexpr std::string_view kGuardrailPrefix = "\u26a0\ufe0f Guardrail violation: ";
constexpr std::string_view kGuardrailMarker = "\u26a0\ufe0f Guardrail violation";
constexpr std::string_view kGuardrailBlocked = "Content blocked by guardrails";
constexpr auto kStopCheck = std::chrono::milliseconds(20);

base::Json member(const base::Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(std::string(key));
  return it == value.end() ? base::Json(nullptr) : *it;
}

// The final text a failure stands for when it names a guardrail.
std::optional<std::string> guardrail_text(const std::exception& error) {
  if (const auto* carrier = dynamic_cast<const ErrorWithResult*>(&error)) {
    if (const base::Json reason = member(carrier->result(), "reason"); base::py_truthy(reason)) {
      return std::string(kGuardrailPrefix) + _coerce_to_string(reason);
    }
  }
  const std::string_view message = error.what();
  if (message.find(kGuardrailMarker) != std::string_view::npos ||
      message.find(kGuardrailBlocked) != std::string_view::npos) {
    return std::string(message);
  }
  return std::nullopt;
}

void complete_quietly(RunKeyController* controller) {
  try {
    AgentRunRenderingManager::_complete_controller(controller);
  } catch (...) {  // the failure that ended the loop is the one to report
  }
}

}  // namespace

std::optional<base::Json> SseRunEventSource::next(std::stop_token stop) {
  std::future<std::optional<ServerSentEvent>> pending = stream_.anext();
  if (stop.stop_possible()) {
    while (pending.wait_for(kStopCheck) != std::future_status::ready) {
      if (stop.stop_requested()) throw RunCancelledError();
    }
  }
  const std::optional<ServerSentEvent> event = pending.get();
  if (!event) return std::nullopt;
  return event->to_json();
}

std::future<StreamLoopResult> AgentRunRenderingManager::async_process_stream_events(RunEventSource& event_stream,
                                                                                   RunRenderer& renderer,
                                                                                   base::Json& meta,
                                                                                   AsyncStreamOptions options) const {
  return std::async(std::launch::async, [this, &event_stream, &renderer, &meta, options = std::move(options)] {
    return run_async_stream_loop(event_stream, renderer, meta, options);
  });
}

StreamLoopResult AgentRunRenderingManager::run_async_stream_loop(RunEventSource& event_stream, RunRenderer& renderer,
                                                                 base::Json& meta,
                                                                 const AsyncStreamOptions& options) const {
  StreamLoopResult result;
  RunKeyController* controller = renderer.transcript_controller();
  _start_controller(controller);
  try {
    ConsumedStream consumed = _consume_event_stream(event_stream, renderer, std::string(), result.stats_usage, meta,
                                                    options.skip_final_render, std::nullopt, controller,
                                                    options.stop_token);
    result.final_text = std::move(consumed.final_text);
    result.stats_usage = std::move(consumed.stats_usage);
    result.started_monotonic = consumed.started_monotonic;
  } catch (const RunCancelledError&) {
    complete_quietly(controller);
    throw;
  } catch (const std::exception& error) {
    std::optional<std::string> guardrail = guardrail_text(error);
    if (!guardrail) {
      complete_quietly(controller);
      throw;
    }
    result.final_text = std::move(*guardrail);
  } catch (...) {
    complete_quietly(controller);
    throw;
  }
  _complete_controller(controller);
  result.finished_monotonic = monotonic_now();
  return result;
}

AgentRunRenderingManager::ConsumedStream AgentRunRenderingManager::_consume_event_stream(
    RunEventSource& event_stream, RunRenderer& renderer, std::string final_text, base::Json& stats_usage,
    base::Json& meta, bool skip_final_render, std::optional<std::string> last_rendered_content,
    RunKeyController* controller, std::stop_token stop) const {
  std::optional<double> started;
  bool final_event_seen = false;
  while (true) {
    if (stop.stop_requested()) throw RunCancelledError();
    std::optional<base::Json> item = event_stream.next(stop);
    if (!item) break;
    if (!started) started = monotonic_now();
    const std::optional<base::Json> ev = _parse_event(*item);
    // Data that decodes to no event object is skipped like data that is no JSON.
    if (!ev || !ev->is_object()) continue;
    if (final_event_seen) {
      stats_usage = _consume_post_final_event(*ev, stats_usage, controller);
      continue;
    }
    TextAndUsage next = _handle_parsed_event(*ev, renderer, std::move(final_text), stats_usage, meta,
                                             skip_final_render, last_rendered_content);
    final_text = std::move(next.final_text);
    stats_usage = std::move(next.stats_usage);
    if (auto content = _extract_content_string(ev); content && !content->empty() &&
                                                     !_is_forwarded_sub_agent_event(*ev)) {
      last_rendered_content = std::move(content);
    }
    _poll_controller(controller);
    if (!ev->empty() && _is_final_event(*ev)) final_event_seen = true;
  }
  return {std::move(final_text), stats_usage, started};
}

AgentRunRenderingManager::TextAndUsage AgentRunRenderingManager::_handle_parsed_event(
    const base::Json& ev, RunRenderer& renderer, std::string final_text, base::Json stats_usage, base::Json& meta,
    bool skip_final_render, const std::optional<std::string>& last_rendered_content) const {
  const std::optional<std::string> kind = _get_event_kind(ev);
  if (const std::optional<AsyncEventHandler> handler = _get_event_handler(kind, ev)) {
    return (this->**handler)(ev, renderer, std::move(final_text), std::move(stats_usage), meta, skip_final_render);
  }
  return _handle_content_event_async(ev, renderer, std::move(final_text), std::move(stats_usage),
                                     last_rendered_content);
}

std::optional<AgentRunRenderingManager::AsyncEventHandler> AgentRunRenderingManager::_get_event_handler(
    const std::optional<std::string>& kind, const base::Json& ev) {
  if (kind == "usage") return &AgentRunRenderingManager::_handle_usage_event;
  if ((kind == "final_response" || base::py_truthy(member(ev, "is_final"))) && !_is_forwarded_sub_agent_event(ev)) {
    return &AgentRunRenderingManager::_handle_final_response_event;
  }
  if (kind == "run_info") return &AgentRunRenderingManager::_handle_run_info_event_wrapper;
  if (kind == "error") return &AgentRunRenderingManager::_handle_error_event;
  if (kind == "artifact" || kind == "status_update") return &AgentRunRenderingManager::_handle_render_only_event;
  return std::nullopt;
}

AgentRunRenderingManager::TextAndUsage AgentRunRenderingManager::_handle_usage_event(
    const base::Json& ev, RunRenderer&, std::string final_text, base::Json stats_usage, base::Json&, bool) const {
  detail::merge_event_usage(ev, stats_usage);
  return {std::move(final_text), std::move(stats_usage)};
}

AgentRunRenderingManager::TextAndUsage AgentRunRenderingManager::_handle_final_response_event(
    const base::Json& ev, RunRenderer& renderer, std::string final_text, base::Json stats_usage, base::Json& meta,
    bool skip_final_render) const {
  _update_meta_with_run_id(ev, meta, renderer);
  if (const base::Json content = member(ev, "content"); base::py_truthy(content)) {
    final_text = _coerce_to_string(content);
  }
  if (!skip_final_render) renderer.on_event(ev);
  return {std::move(final_text), std::move(stats_usage)};
}

AgentRunRenderingManager::TextAndUsage AgentRunRenderingManager::_handle_run_info_event_wrapper(
    const base::Json& ev, RunRenderer& renderer, std::string final_text, base::Json stats_usage, base::Json& meta,
    bool) const {
  _handle_run_info_event(ev, meta, renderer);
  return {std::move(final_text), std::move(stats_usage)};
}

AgentRunRenderingManager::TextAndUsage AgentRunRenderingManager::_handle_error_event(
    const base::Json& ev, RunRenderer& renderer, std::string final_text, base::Json stats_usage, base::Json& meta,
    bool) const {
  _update_meta_with_run_id(ev, meta, renderer);
  renderer.on_event(ev);
  return {std::move(final_text), std::move(stats_usage)};
}

AgentRunRenderingManager::TextAndUsage AgentRunRenderingManager::_handle_render_only_event(
    const base::Json& ev, RunRenderer& renderer, std::string final_text, base::Json stats_usage, base::Json&,
    bool) const {
  renderer.on_event(ev);
  return {std::move(final_text), std::move(stats_usage)};
}

AgentRunRenderingManager::TextAndUsage AgentRunRenderingManager::_handle_content_event_async(
    const base::Json& ev, RunRenderer& renderer, std::string final_text, base::Json stats_usage,
    const std::optional<std::string>& last_rendered_content) const {
  if (_is_forwarded_sub_agent_terminal_event(ev)) return {std::move(final_text), std::move(stats_usage)};
  const base::Json content = member(ev, "content");
  if (_is_forwarded_sub_agent_event(ev) || !base::py_truthy(content)) {
    renderer.on_event(ev);
    return {std::move(final_text), std::move(stats_usage)};
  }
  const std::string content_str = _coerce_to_string(content);
  if (content_str.starts_with(detail::kArtifactPrefix)) return {std::move(final_text), std::move(stats_usage)};
  const std::optional<std::string> kind = _get_event_kind(ev);
  if (kind == "agent_step" || kind == "status_update") {
    renderer.on_event(ev);
    return {std::move(final_text), std::move(stats_usage)};
  }
  return _accumulate_content_event_async(ev, renderer, std::move(final_text), std::move(stats_usage),
                                         last_rendered_content, content_str);
}

AgentRunRenderingManager::TextAndUsage AgentRunRenderingManager::_accumulate_content_event_async(
    const base::Json& ev, RunRenderer& renderer, std::string final_text, base::Json stats_usage,
    const std::optional<std::string>& last_rendered_content, const std::string& content_str) const {
  if (_is_token_event(ev)) {
    renderer.on_event(ev);
    return {std::move(final_text) + content_str, std::move(stats_usage)};
  }
  if (content_str != last_rendered_content) renderer.on_event(ev);
  return {content_str, std::move(stats_usage)};
}

}  // namespace rovid_uve
