// Status spinners while a command waits. A spinner is shown only in the
// rich view, with the terminal flag on, on a console that writes to a
// terminal; otherwise the guard does nothing and yields no handle.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/status.hpp"
#include "rovid_uve/cli/command/command.hpp"

namespace rovid_uve::cli {

// The shared console of spinners.
console::Console& rendering_console();

// Whether a spinner may be shown for the command on this console.
bool can_use_spinner(const Context* ctx, console::Console& console);

// Shows `message` (console markup) with a spinner while it lives.
class SpinnerGuard {
 public:
  SpinnerGuard(const Context* ctx, std::string_view message, console::Console* console_override = nullptr,
               std::string spinner = "dots", std::string_view spinner_style = {});
  ~SpinnerGuard();
  SpinnerGuard(const SpinnerGuard&) = delete;
  SpinnerGuard& operator=(const SpinnerGuard&) = delete;

  // The running spinner, or null when none is shown.
  console::Status* status() const { return status_.get(); }

 private:
  std::unique_ptr<console::Status> status_;
};

// Null-safe changes of a spinner's text, and an early stop.
void update_spinner(console::Status* status_indicator, std::string_view message);
void stop_spinner(console::Status* status_indicator);

}  // namespace rovid_uve::cli
