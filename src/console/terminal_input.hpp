// Reading the keyboard of a terminal: its modes held for a scope and put
// back afterwards, window-size changes noticed, and bytes decoded into keys
// (escape sequences of the cursor keys; a lone ESC once nothing follows it
// within a short time).
#pragma once

#include <termios.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <signal.h>

namespace console {

// Puts the terminal on `fd` into another mode while it lives:
//   raw      key-at-a-time without echo and without signal keys (Ctrl+C and
//            Ctrl+D arrive as keys);
//   no_echo  only echo turned off;
//   cbreak   key-at-a-time without echo, signal keys kept (Ctrl+C still
//            interrupts); input typed before is discarded, and the old mode
//            comes back once pending output has been written.
// Nothing happens on a descriptor that is no terminal. When the new mode
// cannot be set, the saved one is written back and active() is false. The
// previous mode comes back on destruction, also when an exception passes.
class TerminalMode {
 public:
  enum class Kind { raw, no_echo, cbreak };
  explicit TerminalMode(int fd, Kind kind = Kind::raw);
  ~TerminalMode();
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;
  bool active() const { return active_; }
  int fd() const { return fd_; }
  // The attributes the terminal had before (valid while active()).
  const termios& saved() const { return saved_; }

 private:
  int fd_;
  Kind kind_;
  bool active_ = false;
  termios saved_{};
};

// Counts SIGWINCH signals while it lives (the previous handler comes back
// afterwards). `take_resize()` tells whether the window changed since the
// last call.
class ResizeWatcher {
 public:
  ResizeWatcher();
  ~ResizeWatcher();
  ResizeWatcher(const ResizeWatcher&) = delete;
  ResizeWatcher& operator=(const ResizeWatcher&) = delete;
  bool take_resize();

 private:
  unsigned seen_;
  struct sigaction previous_{};
};

struct Key {
  enum class Kind {
    text,  // `text` holds one character (UTF-8)
    enter, tab, backspace, escape, up, down, left, right, home, end, page_up, page_down, insert, delete_key,
    ctrl,  // `text` holds the letter, lower case ("a" for Ctrl+A)
    ctrl_c, ctrl_d, eof, unknown, timeout
  };
  Kind kind = Kind::unknown;
  std::string text;
  bool operator==(const Key&) const = default;
};

// Decodes keys from a file descriptor. An ESC that no further byte follows
// within `esc_timeout_ms` is the Escape key; otherwise it starts a sequence.
class KeyReader {
 public:
  explicit KeyReader(int fd, int esc_timeout_ms = 50) : fd_(fd), esc_timeout_ms_(esc_timeout_ms) {}
  // The next key; Kind::timeout when `timeout_ms` (>= 0) passes first,
  // Kind::eof at end of input. Interrupted waits are resumed.
  Key read(int timeout_ms = -1);

 private:
  friend std::vector<Key> decode_keys(std::string_view bytes);
  // Reads `bytes` (which must outlive the reader) instead of a descriptor;
  // their end is the end of input.
  explicit KeyReader(std::string_view bytes) : fd_(-1), esc_timeout_ms_(0), bytes_(bytes) {}

  std::optional<unsigned char> next_byte(int timeout_ms);
  Key decode_escape();

  int fd_;
  int esc_timeout_ms_;
  std::optional<std::string_view> bytes_;
  std::string pending_;
  bool eof_ = false;
};

// Decodes keys from bytes already read (tests and replays); the ESC
// time-out is then "no more bytes".
std::vector<Key> decode_keys(std::string_view bytes);

}  // namespace console
