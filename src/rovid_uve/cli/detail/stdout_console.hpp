// A module's console on standard output with the renderer's defaults. It is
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
  console::Console& get() { return *shared(); }

  std::shared_ptr<console::Console> shared() {
    std::lock_guard lock(mutex_);
    auto io = console::process_io();
    if (!console_ || io != io_) {
      io_ = io;
      console_ = std::make_shared<console::Console>(console::ConsoleOptions{.io = io});
    }
    return console_;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<console::IOStreams> io_;
  std::shared_ptr<console::Console> console_;
};

}  // namespace rovid_uve::cli::detail
