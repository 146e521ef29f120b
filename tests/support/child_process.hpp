// Running a program as a child process in tests: with its standard streams
// on pipes (input written, output and error kept), or on a pseudo-terminal
// that the test types on and reads.
//
//   auto done = zid_test::run_child({.args = {ZID_EXE, "accounts", "list"},
//                                    .env = {{"ZID_CONFIG_DIR", dir}},
//                                    .input = "key\n"});
//   EXPECT_EQ(done.status, 0);
//
//   zid_test::PseudoTerminal pty(24, 80);
//   zid_test::PtyChild child(pty, {.args = {ZID_EXE, "accounts", "add", "x"}});
//   pty.wait_for_output("> ");
//   pty.type("secret\r");
//   EXPECT_EQ(child.wait(), 0);
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/pseudo_terminal.hpp"

namespace zid_test {

struct ChildOptions {
  std::vector<std::string> args;  // the program first
  // Changes to the environment of the test process: a value sets, nothing unsets.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::string input;  // standard input (pipes only), closed after it
  std::optional<std::filesystem::path> cwd;
};

struct ChildResult {
  int status = -1;  // the exit status; 128 + the signal when killed
  std::string out;
  std::string err;
};

// Runs the program to its end (killed after `timeout` seconds).
ChildResult run_child(const ChildOptions& options, double timeout = 30.0);

// The program on the terminal's program side (its controlling terminal).
class PtyChild {
 public:
  PtyChild(PseudoTerminal& pty, const ChildOptions& options);
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  // The exit status (128 + signal), or -1 when it has not ended within
  // `timeout` seconds (it is then killed).
  int wait(double timeout = 10.0);
  // The exit status once the program has ended, without waiting.
  std::optional<int> poll();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace zid_test
