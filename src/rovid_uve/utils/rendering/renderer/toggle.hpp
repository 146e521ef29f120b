// TranscriptToggleController: Ctrl+T during a streamed run switches the live
// renderer between its summary view and its raw transcript view.
//
//   auto toggle = std::make_shared<TranscriptToggleController>(TranscriptToggleOptions{.enabled = true});
//   renderer.transcript_controller = toggle;
//   {
//     ScopedTranscriptToggle keys(toggle, renderer);  // cbreak mode, key thread
//     for (...) { renderer.on_event(ev); toggle->poll(renderer); }
//   }                                                // thread joined, mode back
//
// When a stream starts, the terminal goes into cbreak mode (keys arrive one
// at a time without echo; Ctrl+C still interrupts) and a key thread starts.
// Keys are read in two places, the key thread and poll() on the stream's
// thread, but through one key reader under one lock that never waits for
// input, so neither can stall on a key the other took. Every Ctrl+T calls
// the renderer's toggle_transcript_mode(); other keys are read and dropped.
//
// The key thread sleeps in poll() on the terminal and on a wake-up pipe:
// a key wakes it at once, and so does the end of the stream, which joins
// the thread (none is left behind) and gives the terminal back the exact
// attributes it had. The attributes also come back when the stream ends by
// an exception (ScopedTranscriptToggle, the destructor) and when Ctrl+C,
// Ctrl+\, SIGTERM or SIGHUP end the process by their default action.
//
// The controller keeps no renderer: each call gets it, and the key thread
// serves the one given at the stream's start. Call on_stream_complete()
// without holding the renderer's lock (the key thread may be waiting for it
// inside a toggle), and not from inside the renderer's toggle.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace console {
class KeyReader;
class TerminalMode;
}  // namespace console

namespace rovid_uve {

class TranscriptModeMixin;

// The toggle key: what Ctrl+T sends on a terminal.
inline constexpr char CTRL_T = '\x14';

struct TranscriptToggleOptions {
  // Whether the toggle may be used; it also needs a terminal to read.
  bool enabled = false;
  // The terminal to read keys from. Unset: standard input, when the
  // process's streams take it for a terminal. Never examined when
  // `enabled` is false.
  std::optional<int> input_fd;
  // How long the key thread sleeps between looks while nothing wakes it.
  std::chrono::milliseconds poll_interval{50};
};

class TranscriptToggleController {
 public:
  explicit TranscriptToggleController(TranscriptToggleOptions options);
  // Completes an active stream.
  ~TranscriptToggleController();
  TranscriptToggleController(const TranscriptToggleController&) = delete;
  TranscriptToggleController& operator=(const TranscriptToggleController&) = delete;

  // Whether key presses can be processed: false without a terminal, and for
  // good once a stream start could not prepare the terminal.
  bool enabled() const noexcept { return enabled_.load(); }
  // Between a successful stream start and its completion.
  bool active() const noexcept { return active_.load(); }

  // Cbreak mode and the key thread. Does nothing when disabled or already
  // active. A failure to start the thread puts the terminal back and
  // reaches the caller.
  void on_stream_start(TranscriptModeMixin& renderer);
  // Joins the key thread and restores the terminal; nothing when inactive.
  void on_stream_complete() noexcept;
  // Reads the waiting keys once on the caller's thread (never waits);
  // nothing when inactive. A failing toggle reaches the caller.
  void poll(TranscriptModeMixin& renderer);

 private:
  friend class TranscriptModeMixin;
  // Completes the stream when its key thread serves `renderer` (a renderer
  // that goes away while its stream is active).
  void complete_for(const TranscriptModeMixin& renderer) noexcept;
  void complete_locked() noexcept;  // lock_ held

  struct KeysRead {
    int toggles = 0;
    bool any = false;  // some byte was consumed
  };
  KeysRead read_waiting_keys();
  bool read_and_toggle(TranscriptModeMixin& renderer);
  void poll_loop(TranscriptModeMixin& renderer);
  void sleep_unless_woken(std::chrono::milliseconds interval) const;

  std::atomic<bool> enabled_{false};
  int fd_ = -1;
  std::chrono::milliseconds poll_interval_;

  // Start and completion, one at a time.
  std::mutex lock_;
  std::unique_ptr<console::TerminalMode> mode_;
  bool signal_guard_ = false;
  std::atomic<bool> active_{false};

  // The one key reader and its lock, held across the readiness test and
  // the read.
  std::mutex reader_mutex_;
  std::unique_ptr<console::KeyReader> reader_;

  int wake_read_ = -1;
  int wake_write_ = -1;
  std::atomic<bool> stop_{false};
  std::thread poll_thread_;
  const TranscriptModeMixin* served_ = nullptr;  // identity only, under lock_
};

// Starts the controller's stream when it is enabled and completes it on
// destruction, also when an exception passes. A null controller is fine.
class ScopedTranscriptToggle {
 public:
  ScopedTranscriptToggle(std::shared_ptr<TranscriptToggleController> controller, TranscriptModeMixin& renderer);
  ~ScopedTranscriptToggle();
  ScopedTranscriptToggle(const ScopedTranscriptToggle&) = delete;
  ScopedTranscriptToggle& operator=(const ScopedTranscriptToggle&) = delete;

 private:
  std::shared_ptr<TranscriptToggleController> controller_;
};

}  // namespace rovid_uve
