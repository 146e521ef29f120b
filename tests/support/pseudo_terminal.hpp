// A real pseudo-terminal for tests of code that prompts: the program side
// (the slave) as C++ streams, the user side (the master) to type on and to
// read everything the program wrote, echo included.
//
//   zid_test::PseudoTerminal pty(24, 80);
//   std::thread program([&] { std::getline(pty.in(), answer); });
//   pty.wait_for_output("?");      // the prompt has been written
//   pty.type("yes\n");             // echoed by the terminal, read by the program
//   program.join();
//   screen.feed(pty.output());
#pragma once

#include <termios.h>

#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace zid_test {

class PseudoTerminal {
 public:
  PseudoTerminal(unsigned short rows, unsigned short cols);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int slave_fd() const { return slave_; }

  // The program's side: reads what is typed (a line at a time, as a
  // terminal in its normal mode hands it over) and writes to the screen.
  std::istream& in() { return *in_; }
  std::ostream& out() { return *out_; }

  // Types on the keyboard.
  void type(std::string_view text);
  // Everything written to the terminal so far (reading what is pending).
  std::string output();
  // Reads what is pending, keeping it for output(), without copying what
  // was kept before: for a thread that keeps a busy program from filling
  // the terminal's buffer.
  void pump() { drain(20); }
  // Waits until the output contains `text` (at most `timeout` seconds).
  bool wait_for_output(std::string_view text, double timeout = 5.0);

 private:
  void drain(int wait_ms);

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<std::streambuf> in_buf_, out_buf_;
  std::unique_ptr<std::istream> in_;
  std::unique_ptr<std::ostream> out_;
  std::mutex mutex_;
  std::string output_;
};

// A terminal's attributes as the program side sees them now.
termios attributes(int fd);
// Whether two sets of attributes are the same (flags and control characters).
bool same_attributes(const termios& a, const termios& b);

}  // namespace zid_test
