#include "rovid_uve/utils/rendering/renderer/transcript_mode.hpp"

#include <exception>

#include "rovid_uve/utils/rendering/renderer/debug.hpp"
#include "rovid_uve/utils/rendering/renderer/toggle.hpp"

namespace rovid_uve {
namespace {

constexpr std::string_view kTranscriptHintMessage =
    "[dim]Transcript view \u00b7 Press Ctrl+T to return to the summary.[/dim]";
constexpr std::string_view kSummaryHintMessage = "[dim]Press Ctrl+T to inspect raw transcript events.[/dim]";
constexpr std::string_view kTranscriptEnabledMessage =
    "[dim]Transcript mode enabled \u2014 streaming raw transcript events.[/dim]";
constexpr std::string_view kTranscriptHeaderTitle = "Transcript Events";
constexpr std::string_view kReturnWhileStreaming =
    "[dim]Returning to the summary view. Streaming will continue here.[/dim]";
constexpr std::string_view kReturnWhileFinalizing = "[dim]Returning to the summary view.[/dim]";

// The time stored with a recorded event, when it is there and readable.
std::optional<base::DateTime> recorded_time(const base::Json& event) {
  if (!event.is_object()) return std::nullopt;
  const auto found = event.find("received_at");
  if (found == event.end()) return std::nullopt;
  return coerce_received_at(*found);
}

}  // namespace

TranscriptModeMixin::TranscriptModeMixin()
    : transcript_hint_message_(kTranscriptHintMessage), summary_hint_message_(kSummaryHintMessage) {}

TranscriptModeMixin::~TranscriptModeMixin() { complete_transcript_controller(); }

void TranscriptModeMixin::complete_transcript_controller() noexcept {
  if (transcript_controller) transcript_controller->complete_for(*this);
}

void TranscriptModeMixin::toggle_transcript_mode() { switch_transcript_mode(!transcript_mode_enabled_.load()); }

void TranscriptModeMixin::set_transcript_mode(bool enabled) { switch_transcript_mode(enabled); }

void TranscriptModeMixin::switch_transcript_mode(bool enabled) {
  if (enabled == transcript_mode_enabled_.load()) return;
  transcript_mode_enabled_.store(enabled);
  apply_verbosity(enabled);
  if (enabled) {
    summary_hint_printed_once_ = false;
    transcript_header_printed_ = false;
    transcript_enabled_message_printed_ = false;
    stop_live_display();
    clear_console_safe();
    print_transcript_enabled_message();
    render_transcript_backfill();
    return;
  }
  transcript_header_printed_ = false;
  transcript_enabled_message_printed_ = false;
  clear_console_safe();
  render_summary_static_sections();
  const bool finalizing = state().finalizing_ui;
  console()->print(finalizing ? kReturnWhileFinalizing : kReturnWhileStreaming);
  render_summary_after_transcript_toggle();
  if (!state().finalizing_ui) print_summary_hint(true);
}

void TranscriptModeMixin::capture_event(const base::Json& ev, const std::optional<base::DateTime>& received_at) {
  RendererState& st = state();
  st.record_event(ev, received_at);
  if (transcript_mode_enabled_.load()) transcript_render_cursor_ = st.events.size();
}

void TranscriptModeMixin::render_transcript_backfill() {
  RendererState& st = state();
  const std::size_t pending_end = st.events.size();
  const std::size_t pending_begin = transcript_render_cursor_ < pending_end ? transcript_render_cursor_ : pending_end;
  ensure_transcript_header();
  if (pending_begin == pending_end) {
    print_transcript_hint();
    return;
  }
  const std::optional<base::DateTime> baseline = st.streaming_started_event_ts;
  console::Console& out = *console();
  for (std::size_t i = pending_begin; i < pending_end; ++i) {
    const base::Json& event = st.events[i];
    // A panel that cannot be drawn is reported in its place.
    render_debug_event(event, out,
                       {.received_ts = recorded_time(event), .baseline_ts = baseline, .io = out.io()});
  }
  transcript_render_cursor_ = st.events.size();
  print_transcript_hint();
}

void TranscriptModeMixin::print_summary_hint(bool force) {
  if (const auto& controller = transcript_controller; controller && !controller->enabled()) {
    // Keys cannot be read: the hint would promise what does not work.
    if (!force) summary_hint_printed_once_ = true;
    return;
  }
  if (!force && summary_hint_printed_once_) return;
  try {
    console()->print(summary_hint_message_);
  } catch (const std::exception&) {
    return;
  }
  summary_hint_printed_once_ = true;
}

void TranscriptModeMixin::print_transcript_hint() {
  if (!transcript_mode_enabled_.load()) return;
  try {
    console()->print(transcript_hint_message_);
  } catch (const std::exception&) {
  }
}

void TranscriptModeMixin::print_transcript_enabled_message() {
  if (transcript_enabled_message_printed_) return;
  try {
    console()->print(kTranscriptEnabledMessage);
  } catch (const std::exception&) {
    return;
  }
  transcript_enabled_message_printed_ = true;
}

void TranscriptModeMixin::ensure_transcript_header() {
  if (transcript_header_printed_) return;
  try {
    console()->rule(kTranscriptHeaderTitle);
  } catch (const std::exception&) {
    // Not drawn again: one attempt per switch.
  }
  transcript_header_printed_ = true;
}

void TranscriptModeMixin::clear_console_safe() {
  try {
    console()->clear();
  } catch (const std::exception&) {
  }
}

}  // namespace rovid_uve
