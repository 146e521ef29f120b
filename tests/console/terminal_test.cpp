// The console on a real pseudo-terminal: terminal detection, width from the
// window size, and colour detection.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/env.hpp"
#include "console/console.hpp"

namespace console {
namespace {

using base::env::ScopedVar;

// Puts a pseudo-terminal of the given width in place of standard output
// while it lives.
class PtyStdout {
 public:
  explicit PtyStdout(unsigned short columns) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) return;
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    ioctl(slave_, TIOCSWINSZ, &size);
    fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    dup2(slave_, STDOUT_FILENO);
  }
  ~PtyStdout() {
    if (saved_ >= 0) {
      fflush(stdout);
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return saved_ >= 0; }

 private:
  int master_ = -1, slave_ = -1, saved_ = -1;
};

TEST(ConsoleOnTerminal, DetectsTerminalWidthAndColours) {
  ScopedVar term("TERM", "xterm-256color");
  ScopedVar colorterm("COLORTERM", std::nullopt);
  ScopedVar columns("COLUMNS", "50");
  PtyStdout pty(91);
  ASSERT_TRUE(pty.ok());
  Console c;
  EXPECT_TRUE(c.is_terminal());
  EXPECT_EQ(c.width(), 91);  // the terminal's own size wins over COLUMNS
  EXPECT_EQ(c.color_system(), ColorSystem::eight_bit);
  Console forced(ConsoleOptions{.force_terminal = false});
  EXPECT_FALSE(forced.is_terminal());
  EXPECT_EQ(forced.width(), 50);
  EXPECT_EQ(forced.color_system(), ColorSystem::none);
}

TEST(ConsoleOnTerminal, SystemStreamsAskTheirDescriptors) {
  ScopedVar term("TERM", "xterm");
  ScopedVar colorterm("COLORTERM", std::nullopt);
  ScopedVar columns("COLUMNS", "50");
  PtyStdout pty(73);
  ASSERT_TRUE(pty.ok());
  auto io = IOStreams::system();
  EXPECT_TRUE(io->is_terminal(Stream::out));
  EXPECT_EQ(io->terminal_width(), 73);
  EXPECT_EQ(io->terminal_width(Stream::out, false), 50);  // told it is no terminal
  EXPECT_EQ(io->color_system(), ColorSystem::standard);
  // Facts set by hand win over what the descriptor says.
  io->set_terminal(Stream::out, false);
  EXPECT_EQ(io->terminal_width(), 50);
  EXPECT_EQ(io->color_system(), ColorSystem::none);
  EXPECT_FALSE(Console(ConsoleOptions{.io = io}).is_terminal());
}

TEST(ConsoleOnTerminal, RedirectedOutputIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);
  bool terminal = Console().is_terminal();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(fds[0]);
  close(fds[1]);
  EXPECT_FALSE(terminal);
}

}  // namespace
}  // namespace console
