// The Ctrl+T toggle on a real pseudo-terminal: keys switch the view through
// the renderer's toggle, the terminal's attributes come back exactly (also
// after an exception and after Ctrl+C), stopping is prompt and leaves no
// thread, and the key thread and the stream loop share one reader.
#include "rovid_uve/utils/rendering/renderer/toggle.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "console/io.hpp"
#include "rovid_uve/utils/rendering/renderer/transcript_mode.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/transcript_host.hpp"
#include "support/wait_until.hpp"

namespace rovid_uve {
namespace {

using namespace std::chrono_literals;
using zid_test::attributes;
using zid_test::same_attributes;
using zid_test::wait_until;

// The renderer's side of the contract, reduced to what the toggle reaches:
// toggle_transcript_mode() under the host's own lock.
class Host : public zid_test::TranscriptHost {
 public:
  void toggle_transcript_mode() override {
    std::lock_guard lock(mutex_);
    TranscriptModeMixin::toggle_transcript_mode();
    ++toggles;
  }
  std::atomic<int> toggles{0};

 private:
  std::mutex mutex_;
};

std::size_t thread_count() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                std::filesystem::directory_iterator()));
}

std::shared_ptr<TranscriptToggleController> toggle_on(const zid_test::PseudoTerminal& pty,
                                                      std::chrono::milliseconds interval = 50ms) {
  return std::make_shared<TranscriptToggleController>(
      TranscriptToggleOptions{.enabled = true, .input_fd = pty.slave_fd(), .poll_interval = interval});
}

TEST(TranscriptTogglePty, CtrlTSwitchesTheViewOnAndOff) {
  zid_test::PseudoTerminal pty(24, 80);
  Host host;
  host.transcript_controller = toggle_on(pty);
  ASSERT_TRUE(host.transcript_controller->enabled());
  ScopedTranscriptToggle keys(host.transcript_controller, host);
  ASSERT_TRUE(host.transcript_controller->active());

  // The count goes up once a switch has printed all it prints; the mode
  // itself turns before that.
  pty.type("\x14");
  ASSERT_TRUE(wait_until([&] { return host.toggles == 1; }));
  EXPECT_TRUE(host.transcript_mode_enabled());
  EXPECT_NE(host.console()->captured().find("Transcript mode enabled"), std::string::npos);
  pty.type("\x14");
  ASSERT_TRUE(wait_until([&] { return host.toggles == 2; }));
  EXPECT_FALSE(host.transcript_mode_enabled());
  EXPECT_NE(host.console()->captured().find("Streaming will continue here."), std::string::npos);
  EXPECT_EQ(host.toggles, 2);

  // Other keys (a letter, an accented one, an arrow, Escape) are dropped;
  // two presses at once toggle twice, back where they started.
  pty.type("a\xC3\xA9\x1b[A\x1b");
  pty.type("\x14\x14");
  ASSERT_TRUE(wait_until([&] { return host.toggles == 4; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(host.toggles, 4);
  EXPECT_FALSE(host.transcript_mode_enabled());
  // Nothing typed was echoed.
  EXPECT_EQ(pty.output().find('a'), std::string::npos);
}

TEST(TranscriptTogglePty, TheTerminalGetsItsExactAttributesBack) {
  zid_test::PseudoTerminal pty(24, 80);
  const termios before = attributes(pty.slave_fd());
  ASSERT_TRUE((before.c_lflag & ICANON) && (before.c_lflag & ECHO));
  Host host;
  auto toggle = toggle_on(pty);

  toggle->on_stream_start(host);
  const termios during = attributes(pty.slave_fd());
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(during.c_lflag & ISIG, 0u);  // Ctrl+C keeps interrupting
  EXPECT_EQ(during.c_cc[VMIN], 1);
  toggle->on_stream_complete();
  EXPECT_TRUE(same_attributes(attributes(pty.slave_fd()), before));
  EXPECT_FALSE(toggle->active());
  toggle->on_stream_complete();  // a second completion does nothing
  EXPECT_TRUE(same_attributes(attributes(pty.slave_fd()), before));

  // A stream that ends by an exception.
  try {
    ScopedTranscriptToggle keys(toggle, host);
    ASSERT_TRUE(toggle->active());
    throw std::runtime_error("stream broke");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(toggle->active());
  EXPECT_TRUE(same_attributes(attributes(pty.slave_fd()), before));

  // A renderer that goes away with its stream still active.
  {
    Host short_lived;
    short_lived.transcript_controller = toggle;
    toggle->on_stream_start(short_lived);
    ASSERT_TRUE(toggle->active());
  }
  EXPECT_FALSE(toggle->active());
  EXPECT_TRUE(same_attributes(attributes(pty.slave_fd()), before));

  // ... but another renderer going away leaves the stream alone.
  toggle->on_stream_start(host);
  { Host other; other.transcript_controller = toggle; }
  EXPECT_TRUE(toggle->active());
  toggle->on_stream_complete();
}

TEST(TranscriptTogglePty, StoppingIsPromptAndLeavesNoThread) {
  zid_test::PseudoTerminal pty(24, 80);
  Host host;
  // An hour between looks: only the wake-up can end the thread in time.
  auto toggle = toggle_on(pty, std::chrono::milliseconds(3'600'000));
  // A first stream, so that threads a runtime starts with the first thread
  // of a process (a sanitizer's, say) are counted in the baseline.
  // A joined thread can still be listed for a moment after the join, so
  // counts are waited for rather than read once.
  const std::size_t before = thread_count();
  toggle->on_stream_start(host);
  toggle->on_stream_complete();
  wait_until([&] { return thread_count() <= before; }, 1s);
  const std::size_t threads = thread_count();
  for (int stream = 0; stream < 2; ++stream) {
    toggle->on_stream_start(host);
    EXPECT_EQ(thread_count(), threads + 1);
    pty.type("\x14");  // a key wakes the thread as well
    ASSERT_TRUE(wait_until([&] { return host.toggles == stream + 1; }));
    std::this_thread::sleep_for(50ms);
    std::promise<void> done;
    auto stopped = done.get_future();
    std::thread stopper([&] {
      toggle->on_stream_complete();
      done.set_value();
    });
    const bool prompt = stopped.wait_for(5s) == std::future_status::ready;
    stopper.join();
    EXPECT_TRUE(prompt) << "stream " << stream;
    EXPECT_TRUE(wait_until([&] { return thread_count() == threads; }, 2s))
        << "stream " << stream << ": " << thread_count() << " threads, " << threads << " before";
  }
  EXPECT_TRUE(toggle->enabled());
}

TEST(TranscriptTogglePty, WithoutATerminalTheControllerIsDisabled) {
  zid_test::PseudoTerminal pty(24, 80);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const int file = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  auto io = std::make_shared<console::StringIO>("typed\n");
  console::ScopedIO scoped(io);
  struct Case {
    const char* name;
    TranscriptToggleOptions options;
  };
  const Case cases[] = {
      {"not enabled", {.enabled = false, .input_fd = pty.slave_fd()}},
      {"pipe", {.enabled = true, .input_fd = pipe_fds[0]}},
      {"file", {.enabled = true, .input_fd = file}},
      {"no descriptor", {.enabled = true, .input_fd = -1}},
      {"standard input is no terminal", {.enabled = true}},
  };
  const termios before = attributes(pty.slave_fd());
  const std::size_t threads = thread_count();
  for (const auto& c : cases) {
    TranscriptToggleController toggle(c.options);
    Host host;
    EXPECT_FALSE(toggle.enabled()) << c.name;
    toggle.on_stream_start(host);
    EXPECT_FALSE(toggle.active()) << c.name;
    EXPECT_EQ(thread_count(), threads) << c.name;
    toggle.poll(host);
    toggle.on_stream_complete();
    EXPECT_EQ(host.toggles, 0) << c.name;
  }
  EXPECT_TRUE(same_attributes(attributes(pty.slave_fd()), before));
  // An inactive controller's poll leaves waiting keys to their reader.
  TranscriptToggleController idle({.enabled = true, .input_fd = pty.slave_fd()});
  Host host;
  pty.type("\x14\n");
  idle.poll(host);
  EXPECT_EQ(host.toggles, 0);
  char line[8] = {};
  EXPECT_EQ(::read(pty.slave_fd(), line, sizeof line), 2);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  if (file >= 0) ::close(file);
}

TEST(TranscriptTogglePty, AStartThatCannotPrepareTheTerminalDisablesForGood) {
  zid_test::PseudoTerminal pty(24, 80);
  const int fd = ::dup(pty.slave_fd());
  TranscriptToggleController toggle({.enabled = true, .input_fd = fd});
  ASSERT_TRUE(toggle.enabled());
  ::close(fd);  // its attributes can no longer be read
  Host host;
  toggle.on_stream_start(host);
  EXPECT_FALSE(toggle.active());
  EXPECT_FALSE(toggle.enabled());
  toggle.on_stream_start(host);
  EXPECT_FALSE(toggle.active());
}

// The terminal hangs up mid-stream: reading ends without an error, the key
// thread pauses between looks instead of spinning on the hung-up terminal,
// and completion still returns.
TEST(TranscriptTogglePty, AHungUpTerminalEndsReadingWithoutSpinning) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  Host host;
  TranscriptToggleController toggle({.enabled = true, .input_fd = slave, .poll_interval = 50ms});
  toggle.on_stream_start(host);
  ASSERT_TRUE(toggle.active());
  ::close(master);
  const auto cpu = [] {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  const auto cpu_before = cpu();
  std::this_thread::sleep_for(500ms);
  toggle.poll(host);  // the stream loop's pass ends quietly too
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(cpu() - cpu_before);
  EXPECT_LT(spent.count(), 150) << "the key thread spins on the hung-up terminal";
  toggle.on_stream_complete();
  EXPECT_FALSE(toggle.active());
  EXPECT_EQ(host.toggles, 0);
  ::close(slave);
}

// The stream loop polls after every event while the key thread watches the
// same terminal. Under one reader each Ctrl+T is taken exactly once, no
// caller ever waits in a read for a key another one took, and no reader is
// left behind to swallow what is typed after the run.
TEST(TranscriptTogglePty, TheKeyThreadAndTheStreamLoopShareOneReader) {
  zid_test::PseudoTerminal pty(24, 80);
  Host host;
  auto toggle = toggle_on(pty, 1ms);
  toggle->on_stream_start(host);
  std::atomic<bool> streaming{true};
  std::vector<std::future<void>> loops;
  for (int i = 0; i < 3; ++i)
    loops.push_back(std::async(std::launch::async, [&] {
      while (streaming.load()) toggle->poll(host);
    }));
  constexpr int kPresses = 40;
  for (int i = 1; i <= kPresses; ++i) {
    pty.type("x\x14y");
    ASSERT_TRUE(wait_until([&] { return host.toggles >= i; })) << "press " << i;
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(host.toggles, kPresses);
  toggle->on_stream_complete();
  streaming.store(false);
  for (auto& loop : loops) ASSERT_EQ(loop.wait_for(5s), std::future_status::ready) << "a poll waits for input";

  pty.type("after\n");
  pollfd ready{pty.slave_fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 2000), 1);
  char line[16] = {};
  EXPECT_EQ(std::string(line, static_cast<std::size_t>(::read(pty.slave_fd(), line, sizeof line))), "after\n");
  EXPECT_EQ(host.toggles, kPresses);
}

// Ctrl+C ends a process whose stream is running: the terminal it leaves
// behind has its attributes back. The process runs in a session of its own
// with the pseudo-terminal as its controlling terminal, so that the key
// reaches it as a signal.
TEST(TranscriptTogglePty, CtrlCEndsTheProcessAndTheTerminalComesBack) {
  zid_test::PseudoTerminal pty(24, 80);
  const termios before = attributes(pty.slave_fd());
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    if (::setsid() < 0 || ::ioctl(pty.slave_fd(), TIOCSCTTY, 0) != 0) ::_exit(3);
    {
      Host host;
      auto toggle = toggle_on(pty);
      toggle->on_stream_start(host);
      if (!toggle->active()) ::_exit(4);
      [[maybe_unused]] const auto n = ::write(ready[1], "r", 1);
      for (int i = 0; i < 500; ++i) std::this_thread::sleep_for(10ms);
    }
    ::_exit(5);  // not interrupted
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(attributes(pty.slave_fd()).c_lflag & ICANON, 0u);
  pty.type("\x03");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(same_attributes(attributes(pty.slave_fd()), before));
}

}  // namespace
}  // namespace rovid_uve
