// The stream renderer's event intake: every streamed event is stamped with
// its received time, captured for the transcript, keeps the stream's start
// times in step, is shown raw in verbose mode, and goes by its kind to the
// handler that updates the answer text, the step tree, the thinking spans
// and the tool panels. A handler only marks the live frame stale; the live
// region's refresh thread redraws it from the latest state, on its own time.
#include "base/pytext.hpp"
#include "rovid_uve/icons.hpp"
#include "rovid_uve/utils/rendering/formatting.hpp"
#include "rovid_uve/utils/rendering/layout/progress.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"
#include "rovid_uve/utils/rendering/renderer/debug.hpp"
#include "rovid_uve/utils/rendering/renderer/detail/base_internal.hpp"
#include "rovid_uve/utils/rendering/timing.hpp"

namespace rovid_uve {

using renderer_detail::member;

namespace {

bool is_delegation_name(std::string_view tool_name) { return is_delegation_tool(tool_name); }

// Event content as text: null gives "", other values that are no text
// their text form.
std::string content_text(const base::Json& content) {
  if (content.is_string()) return content.get<std::string>();
  if (content.is_null()) return {};
  return base::pytext::text_form(content);
}

// Whether a byte at `at` begins a terminal control character other than a
// tab, a line feed or a carriage return: C0 controls, DEL, and the C1
// controls U+0080 to U+009F (UTF-8 0xC2 0x80-0x9F). Returns its length, or 0.
std::size_t control_length(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return 1;
  if (c == 0xC2 && at + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

// Streamed text as it may reach a terminal: without escape sequences' lead
// bytes or other controls, so that a server's text cannot move the cursor,
// retitle the window or write the clipboard. Text without any is returned
// as it is.
std::string_view terminal_safe(std::string_view text, std::string& scratch) {
  std::size_t at = 0;
  while (at < text.size() && control_length(text, at) == 0) ++at;
  if (at == text.size()) return text;
  scratch.assign(text.substr(0, at));
  while (at < text.size()) {
    const std::size_t skip = control_length(text, at);
    if (skip) {
      at += skip;
    } else {
      scratch += text[at++];
    }
  }
  return scratch;
}

bool is_root_agent_step(const Step& step) {
  return step.kind == "agent" && (!step.parent_id || step.parent_id->empty());
}

}  // namespace

void RichStreamRenderer::on_event(const base::Json& ev) {
  auto lock = lock_renderer();
  intake_event(ev, nullptr);
}

void RichStreamRenderer::on_event(base::Json&& ev) {
  auto lock = lock_renderer();
  intake_event(ev, &ev);
}

void RichStreamRenderer::intake_event(const base::Json& ev, base::Json* owned) {
  const base::DateTime received_at = resolve_received_timestamp(ev);
  capture_event(ev, received_at);
  stream_processor_.reset_event_tracking();
  sync_stream_start(ev, received_at);
  const StreamProcessor::EventFacts facts = stream_processor_.read_event_facts(ev);
  // Kept apart: the step tree may rewrite the metadata of an event it owns.
  const base::Json context_id = *facts.context_id;
  maybe_render_debug(ev, received_at);
  try {
    dispatch_event(ev, owned, facts);
  } catch (...) {
    stream_processor_.update_timing(context_id);
    throw;
  }
  stream_processor_.update_timing(context_id);
}

base::DateTime RichStreamRenderer::resolve_received_timestamp(const base::Json& ev) {
  std::optional<base::DateTime> received = coerce_received_at(member(ev, "received_at"));
  if (!received) received = base::DateTime::now_utc();
  if (!state_.streaming_started_event_ts) state_.streaming_started_event_ts = *received;
  return *received;
}

void RichStreamRenderer::sync_stream_start(const base::Json& ev, const base::DateTime& received_at) {
  const std::optional<double> baseline = state_.streaming_started_at;
  if (!baseline) {
    ensure_streaming_started_baseline(monotonic_now());
  } else if (!stream_processor_.streaming_started_at) {
    ensure_streaming_started_baseline(*baseline);
  }
  const base::Json& status = member(ev, "status");
  if (status.is_string() && status.get_ref<const std::string&>() == "streaming_started") {
    state_.streaming_started_event_ts = received_at;
    ensure_streaming_started_baseline(monotonic_now());
  }
}

void RichStreamRenderer::ensure_streaming_started_baseline(double timestamp) {
  state_.start_stream_timer(timestamp);
  stream_processor_.streaming_started_at = timestamp;
  started_at_ = timestamp;
}

void RichStreamRenderer::maybe_render_debug(const base::Json& ev, const base::DateTime& received_at) {
  if (!verbose_) return;
  ensure_transcript_header();
  // A panel that cannot be drawn is reported on the console's own streams.
  render_debug_event(ev, *console_,
                     {.received_ts = received_at, .baseline_ts = state_.streaming_started_event_ts, .io = console_->io()});
  print_transcript_hint();
}

void RichStreamRenderer::dispatch_event(const base::Json& ev, base::Json* owned,
                                        const StreamProcessor::EventFacts& facts) {
  const std::string_view kind =
      facts.kind->is_string() ? std::string_view(facts.kind->get_ref<const std::string&>()) : std::string_view();
  // The event's own metadata: always a mapping once its facts were read.
  const base::Json& payload = *facts.metadata;
  if (kind == "status") {
    handle_status_event(ev);
  } else if (kind == "content") {
    handle_content_event(content_text(*facts.content));
  } else if (kind == "token") {
    handle_token_event(content_text(*facts.content));
  } else if (kind == "final_response") {
    handle_final_response_event(content_text(*facts.content), payload);
  } else if (kind == "agent_step" || kind == "tool_call" || kind == "agent_thinking_step") {
    handle_agent_step_event(ev, owned, payload);
  } else {
    ensure_live();
  }
}

void RichStreamRenderer::handle_status_event(const base::Json& /*ev*/) {
  // The stream's start was taken care of with every event's timing.
}

void RichStreamRenderer::append_answer_text(const std::string& content) {
  state_.append_transcript_text(content);
  if (transcript_buffer_) transcript_buffer_->append(content);
}

void RichStreamRenderer::handle_content_event(const std::string& content) {
  if (content.empty()) return;
  append_answer_text(content);
  ensure_live();
}

void RichStreamRenderer::handle_token_event(const std::string& content) {
  if (content.empty()) return;
  append_answer_text(content);
  if (verbose_) {
    ensure_live();
    return;
  }
  try {
    streaming_tokens_directly_ = true;
    if (live()) stop_live_display();
    // The renderer's own console, so that whoever owns it (a terminal, a
    // capture, a recording) gets the answer.
    std::string scratch;
    console_->write_control(terminal_safe(content, scratch));
  } catch (const std::exception&) {
    ensure_live();
  }
}

void RichStreamRenderer::handle_final_response_event(const std::string& content, const base::Json& payload) {
  if (!content.empty()) {
    append_answer_text(content);
    state_.set_final_output(content);
    const std::optional<double> final_time = coerce_server_time(member(payload, "time"));
    update_final_duration(final_time ? base::Json(*final_time) : base::Json(nullptr));
    thinking_controller_->close_active_scopes(final_time);
    finish_running_steps();
    tool_controller_->finish_all_panels();
  }
  ensure_live();
  print_final_panel_if_needed();
}

void RichStreamRenderer::handle_agent_step_event(const base::Json& ev, base::Json* owned,
                                                 const base::Json& payload) {
  const ToolCallParse calls = stream_processor_.parse_tool_calls(ev);
  StepPtr tracked_step;
  bool applied = false;
  try {
    // The step tree writes the canonical step id into the event. A caller's
    // event is copied once, and that copy's metadata becomes the step's;
    // the tool panels below read neither the step id nor what the tree
    // adds or removes, so they read the caller's event as it is.
    tracked_step = owned ? steps_->apply_event(*owned) : steps_->apply_event(base::Json(ev));
    applied = true;
  } catch (const base::ValueError& error) {
    renderer_detail::log_with_error(base::logging::DEBUG, error, "Malformed step event skipped");
  }
  if (applied) {
    record_step_server_start(tracked_step, payload);
    thinking_controller_->update_timeline(tracked_step, payload, {.enabled = cfg_.render_thinking});
    maybe_override_root_agent_label(tracked_step, payload);
    maybe_attach_root_query(tracked_step);
  }
  stream_processor_.track_tools_and_agents(calls.tool_name, calls.tool_calls_info, is_delegation_name);
  tool_controller_->handle_agent_step(ev, calls, {.tracked_step = tracked_step});
  ensure_live();
}

void RichStreamRenderer::record_step_server_start(const StepPtr& step, const base::Json& payload) {
  if (!step) return;
  const base::Json& time = member(payload, "time");
  if (!time.is_number()) return;
  step_server_start_times_.try_emplace(step->step_id, time.get<double>());
}

void RichStreamRenderer::maybe_override_root_agent_label(const StepPtr& step, const base::Json& payload) {
  if (!step || !is_root_agent_step(*step)) return;
  std::optional<std::string> friendly = root_agent_friendly_;
  if (!friendly || friendly->empty()) friendly = humanize_agent_slug(member(payload, "agent_name"));
  if (!friendly || friendly->empty()) return;
  const std::string& identifier = !step->name.empty() ? step->name : step->step_id;
  if (identifier.empty()) return;
  step->display_label =
      normalise_display_label(std::string(ICON_AGENT) + " " + *friendly + " (" + identifier + ")");
  if (!root_agent_step_id_ || root_agent_step_id_->empty()) root_agent_step_id_ = step->step_id;
}

void RichStreamRenderer::maybe_attach_root_query(const StepPtr& step) {
  if (!step || root_query_attached_ || !root_query_ || root_query_->empty() || !is_root_agent_step(*step)) return;
  base::Json args = step->args.is_object() ? step->args : base::Json::object();
  if (!args.contains("query")) args["query"] = *root_query_;
  step->args = std::move(args);
  root_query_attached_ = true;
}

}  // namespace rovid_uve
