#include "rovid_uve/utils/rendering/renderer/toggle.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

#include "console/io.hpp"
#include "console/terminal_input.hpp"
#include "rovid_uve/utils/rendering/renderer/transcript_mode.hpp"

namespace rovid_uve {
namespace {

// The signals whose default action ends the process and that a user can
// send from the keyboard or the session: when one ends the process while
// the terminal is in cbreak mode, its attributes are written back first.
constexpr std::array<int, 4> kRestoringSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

struct RestoreOnSignal {
  std::atomic<bool> armed{false};
  int fd = -1;
  termios attrs{};
  std::array<bool, kRestoringSignals.size()> installed{};
};

RestoreOnSignal g_restore;
std::mutex g_restore_mutex;

extern "C" void restore_terminal_and_reraise(int signo) {
  if (g_restore.armed.exchange(false)) ::tcsetattr(g_restore.fd, TCSANOW, &g_restore.attrs);
  // SA_RESETHAND has put the default action back: it ends the process once
  // this handler returns.
  ::raise(signo);
}

// Installs the handler for the signals still at their default action. One
// terminal at a time: false when another controller holds the guard.
bool arm_restore_on_signal(int fd, const termios& attrs) {
  std::lock_guard lock(g_restore_mutex);
  if (g_restore.armed.load()) return false;
  g_restore.fd = fd;
  g_restore.attrs = attrs;
  g_restore.armed.store(true);
  for (std::size_t i = 0; i < kRestoringSignals.size(); ++i) {
    struct sigaction current {};
    g_restore.installed[i] = false;
    if (::sigaction(kRestoringSignals[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = restore_terminal_and_reraise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    g_restore.installed[i] = ::sigaction(kRestoringSignals[i], &action, nullptr) == 0;
  }
  return true;
}

void disarm_restore_on_signal() {
  std::lock_guard lock(g_restore_mutex);
  g_restore.armed.store(false);
  for (std::size_t i = 0; i < kRestoringSignals.size(); ++i) {
    if (!g_restore.installed[i]) continue;
    g_restore.installed[i] = false;
    struct sigaction current {};
    // Leave alone a handler someone installed after ours.
    if (::sigaction(kRestoringSignals[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != restore_terminal_and_reraise) continue;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(kRestoringSignals[i], &fallback, nullptr);
  }
}

// The terminal behind standard input, as prompts find it.
int standard_input_terminal() {
  if (!console::process_io()->is_terminal(console::Stream::in)) return -1;
  return ::isatty(STDIN_FILENO) == 1 ? STDIN_FILENO : -1;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int interval_ms(std::chrono::milliseconds interval) {
  const auto count = interval.count();
  if (count < 0) return 0;
  return count > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(count);
}

}  // namespace

TranscriptToggleController::TranscriptToggleController(TranscriptToggleOptions options)
    : poll_interval_(options.poll_interval) {
  if (!options.enabled) return;
  fd_ = options.input_fd ? *options.input_fd : standard_input_terminal();
  enabled_.store(fd_ >= 0 && ::isatty(fd_) == 1);
}

TranscriptToggleController::~TranscriptToggleController() { on_stream_complete(); }

void TranscriptToggleController::on_stream_start(TranscriptModeMixin& renderer) {
  std::lock_guard lock(lock_);
  if (!enabled_.load() || active_.load()) return;
  auto mode = std::make_unique<console::TerminalMode>(fd_, console::TerminalMode::Kind::cbreak);
  if (!mode->active()) {
    // Attributes unreadable or cbreak refused (the old ones are back).
    enabled_.store(false);
    return;
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "key toggle wake-up pipe");
  wake_read_ = pipe_fds[0];
  wake_write_ = pipe_fds[1];
  {
    std::lock_guard reader_lock(reader_mutex_);
    reader_ = std::make_unique<console::KeyReader>(fd_, 0);
  }
  signal_guard_ = arm_restore_on_signal(fd_, mode->saved());
  mode_ = std::move(mode);
  served_ = &renderer;
  active_.store(true);
  stop_.store(false);
  try {
    poll_thread_ = std::thread([this, &renderer] { poll_loop(renderer); });
  } catch (...) {
    active_.store(false);
    served_ = nullptr;
    mode_.reset();
    if (signal_guard_) disarm_restore_on_signal();
    signal_guard_ = false;
    {
      std::lock_guard reader_lock(reader_mutex_);
      reader_.reset();
    }
    close_fd(wake_read_);
    close_fd(wake_write_);
    throw;
  }
}

void TranscriptToggleController::complete_for(const TranscriptModeMixin& renderer) noexcept {
  std::lock_guard lock(lock_);
  if (served_ == &renderer) complete_locked();
}

void TranscriptToggleController::on_stream_complete() noexcept {
  std::lock_guard lock(lock_);
  complete_locked();
}

void TranscriptToggleController::complete_locked() noexcept {
  if (!active_.load()) return;
  served_ = nullptr;
  stop_.store(true);
  const char wake = 1;
  [[maybe_unused]] const auto written = ::write(wake_write_, &wake, 1);
  if (poll_thread_.joinable()) poll_thread_.join();
  {
    // A poll() on another thread finishes its pass first.
    std::lock_guard reader_lock(reader_mutex_);
    active_.store(false);
    reader_.reset();
  }
  close_fd(wake_read_);
  close_fd(wake_write_);
  mode_.reset();  // the saved attributes, once pending output is written
  if (signal_guard_) disarm_restore_on_signal();
  signal_guard_ = false;
}

void TranscriptToggleController::poll(TranscriptModeMixin& renderer) {
  if (!active_.load()) return;
  read_and_toggle(renderer);
}

TranscriptToggleController::KeysRead TranscriptToggleController::read_waiting_keys() {
  std::lock_guard lock(reader_mutex_);
  KeysRead keys;
  if (!active_.load() || !reader_) return keys;
  for (;;) {
    // A zero time-out: only what is already there is read.
    const console::Key key = reader_->read(0);
    if (key.kind == console::Key::Kind::timeout || key.kind == console::Key::Kind::eof) break;
    keys.any = true;
    // The decoder names a control key by its letter.
    if (key.kind == console::Key::Kind::ctrl && key.text == std::string(1, static_cast<char>('a' + CTRL_T - 1)))
      ++keys.toggles;
  }
  return keys;
}

bool TranscriptToggleController::read_and_toggle(TranscriptModeMixin& renderer) {
  const KeysRead keys = read_waiting_keys();
  // Outside the reader's lock: the renderer takes its own.
  for (int i = 0; i < keys.toggles; ++i) renderer.toggle_transcript_mode();
  return keys.any;
}

void TranscriptToggleController::sleep_unless_woken(std::chrono::milliseconds interval) const {
  pollfd wake{wake_read_, POLLIN, 0};
  ::poll(&wake, 1, interval_ms(interval));
}

void TranscriptToggleController::poll_loop(TranscriptModeMixin& renderer) {
  while (!stop_.load()) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, interval_ms(poll_interval_));
    if (stop_.load() || (ready > 0 && fds[1].revents != 0)) break;
    if (ready < 0) {
      if (errno != EINTR) sleep_unless_woken(poll_interval_);
      continue;
    }
    if (ready == 0 || fds[0].revents == 0) continue;
    bool consumed = false;
    try {
      consumed = read_and_toggle(renderer);
    } catch (...) {
      // A failing pass (the renderer's toggle included) does not end the
      // loop; the next key gets its chance.
      consumed = true;
    }
    // Readable without a byte to take: hung up, or the stream's thread was
    // quicker. Pause instead of spinning.
    if (!consumed) sleep_unless_woken(poll_interval_);
  }
}

ScopedTranscriptToggle::ScopedTranscriptToggle(std::shared_ptr<TranscriptToggleController> controller,
                                               TranscriptModeMixin& renderer)
    : controller_(std::move(controller)) {
  if (controller_ && controller_->enabled()) controller_->on_stream_start(renderer);
}

ScopedTranscriptToggle::~ScopedTranscriptToggle() {
  if (controller_) controller_->on_stream_complete();
}

}  // namespace rovid_uve
