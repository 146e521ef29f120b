// A module's console on standard output (or standard error, when asked)
// with the renderer's defaults. It is
// made on first use and made again when the process's streams have been
// replaced since (a test's ScopedIO), so it always prints where the
// process's standard output currently goes.
#pragma once

#include <memory>
#include <mutex>

#include "console/console.hpp"
#include "console/io.hpp"

namespace rovid_uve::cli::detail {

class StdoutConsole {
 public:
  explicit StdoutConsole(bool to_stderr = false) : to_stderr_(to_stderr) {}

  console::Console& get() { return *shared(); }

  std::shared_ptr<console::Console> shared() {
    std::lock_guard lock(mutex_);
    auto io = console::process_io();
    if (!console_ || io != io_) {
      io_ = io;
      console_ = std::make_shared<console::Console>(console::ConsoleOptions{.to_stderr = to_stderr_, .io = io});
    }
    return console_;
  }

 private:
  bool to_stderr_;
  std::mutex mutex_;
  std::shared_ptr<console::IOStreams> io_;
  std::shared_ptr<console::Console> console_;
};

}  // namespace rovid_uve::cli::detail
