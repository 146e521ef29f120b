// TranscriptModeMixin: the second view of the live run renderer. Besides
// its summary view (header, request, live step and main panels) the
// renderer can show the transcript view, in which every streamed event is
// printed as a raw debug panel as soon as it arrives. Ctrl+T switches
// between the two while a run streams (TranscriptToggleController, in
// toggle.hpp, reads the key and calls toggle_transcript_mode()).
//
// The mixin records every event the renderer receives, so that switching
// to the transcript view first shows the events that came while the
// summary was up (the backfill), and prints the notices, hints and the
// "Transcript Events" rule that frame the two views.
//
// The host (the renderer) derives from it publicly and supplies the hooks
// below. For each event it calls capture_event() first and then, while it
// is verbose, ensure_transcript_header(), render_debug_event() and
// print_transcript_hint().
//
// Threads: the mixin takes no lock. A key may switch the view on the key
// thread while the stream thread captures and prints events, so the host
// serialises its entry points with a lock of its own: it overrides
// toggle_transcript_mode() and set_transcript_mode() to take that lock and
// call the versions here, which never call each other through the virtual
// table (a wrapper is entered once per call).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "console/console.hpp"
#include "rovid_uve/utils/rendering/state.hpp"

namespace rovid_uve {

class TranscriptToggleController;

class TranscriptModeMixin {
 public:
  TranscriptModeMixin();
  // Completes the stream of an attached controller whose key thread serves
  // this renderer, so that none is left behind. The key thread calls the
  // host's toggle override, so a host completes the controller in its own
  // destructor first.
  virtual ~TranscriptModeMixin();
  TranscriptModeMixin(const TranscriptModeMixin&) = delete;
  TranscriptModeMixin& operator=(const TranscriptModeMixin&) = delete;

  // Whether the transcript view is on; safe to ask from any thread (a live
  // display's refresh thread, say) while a key switches it.
  bool transcript_mode_enabled() const noexcept { return transcript_mode_enabled_.load(); }
  // Switches to the other view.
  virtual void toggle_transcript_mode();
  // Switches to the given view; nothing happens when it is already shown.
  // Host failures propagate, with the new mode already recorded.
  virtual void set_transcript_mode(bool enabled);

  // The attached key toggle; null when none (its `enabled()` decides
  // whether the summary hint can be printed).
  std::shared_ptr<TranscriptToggleController> transcript_controller;

  // What the mixin needs of its host.
  virtual const std::shared_ptr<console::Console>& console() const = 0;
  virtual RendererState& state() = 0;
  virtual void apply_verbosity(bool verbose) = 0;

 protected:
  virtual void stop_live_display() = 0;
  // Prints the run header and, when known, the user request again.
  virtual void render_summary_static_sections() = 0;
  // Shows the summary panels again (final ones while finalising).
  virtual void render_summary_after_transcript_toggle() = 0;

  // Records the event with its received time, in both views; while the
  // transcript view is on the event counts as shown (the host prints it
  // right afterwards).
  void capture_event(const base::Json& ev, const std::optional<base::DateTime>& received_at = std::nullopt);
  // Prints the recorded events not shown yet, between the rule and the
  // transcript hint.
  void render_transcript_backfill();
  // The summary hint: once (or every time with `force`), never while an
  // attached controller cannot read keys.
  void print_summary_hint(bool force = false);
  // The transcript hint, every time while the transcript view is on.
  void print_transcript_hint();
  // The enabled notice, once per switch.
  void print_transcript_enabled_message();
  // The "Transcript Events" rule, once per switch.
  void ensure_transcript_header();
  // Clears the console; failures are ignored.
  void clear_console_safe();

  // Completes the stream of an attached controller whose key thread serves
  // this renderer; a host's destructor calls it before its parts go.
  void complete_transcript_controller() noexcept;

  bool summary_hint_printed_once() const noexcept { return summary_hint_printed_once_; }
  // Index into state().events: the events before it have been shown.
  std::size_t transcript_render_cursor() const noexcept { return transcript_render_cursor_; }

 private:
  void switch_transcript_mode(bool enabled);

  std::atomic<bool> transcript_mode_enabled_{false};
  std::size_t transcript_render_cursor_ = 0;
  std::string transcript_hint_message_;
  std::string summary_hint_message_;
  bool summary_hint_printed_once_ = false;
  bool transcript_header_printed_ = false;
  bool transcript_enabled_message_printed_ = false;
};

}  // namespace rovid_uve
