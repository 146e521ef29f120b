// Running command trees in tests: string streams instead of the terminal,
// 80 columns, and the launch slots of the root command put back afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/scoped_override.hpp"
#include "console/io.hpp"
#include "rovid_uve/cli/command/run.hpp"
#include "rovid_uve/cli/main.hpp"

namespace zid_test {

struct CliOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::shared_ptr<console::StringIO> test_io(bool terminal_in = false, bool terminal_out = false) {
  auto io = std::make_shared<console::StringIO>();
  io->set_terminal_width(80);
  io->set_terminal(console::Stream::in, terminal_in);
  io->set_terminal(console::Stream::out, terminal_out);
  io->set_no_color(true);
  return io;
}

inline CliOutcome run_cli(const rovid_uve::cli::Command& root, const std::vector<std::string>& args,
                          std::shared_ptr<rovid_uve::cli::ContextObject> obj = nullptr,
                          std::shared_ptr<console::StringIO> io = nullptr) {
  if (!io) io = test_io();
  const int status = rovid_uve::cli::run_command(root, args, {.io = io, .prog_name = "zid", .obj = std::move(obj)});
  return {status, io->out_text(), io->err_text()};
}

// Empties the root command's launch slots while it lives.
class ScopedLaunchSlots {
 public:
  ScopedLaunchSlots() : saved_(rovid_uve::cli::launch_slots()) { rovid_uve::cli::launch_slots() = {}; }
  ~ScopedLaunchSlots() { rovid_uve::cli::launch_slots() = saved_; }
  ScopedLaunchSlots(const ScopedLaunchSlots&) = delete;
  ScopedLaunchSlots& operator=(const ScopedLaunchSlots&) = delete;

 private:
  rovid_uve::cli::LaunchSlots saved_;
};

}  // namespace zid_test
