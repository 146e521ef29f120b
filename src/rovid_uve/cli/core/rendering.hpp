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
#include "rovid_uve/client/main.hpp"
#include "rovid_uve/utils/rendering/renderer/console.hpp"
#include "rovid_uve/utils/rendering/renderer/factory.hpp"

namespace rovid_uve::cli {

// The shared console of spinners and run renderers.
console::Console& rendering_console();
std::shared_ptr<console::Console> shared_rendering_console();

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

// The command's API client while a spinner shows `message`:
//
//   ClientWithSpinner guard(&ctx, "Fetching agents...");
//   auto agents = guard.client().agents.list_agents();
//
// The client is obtained before any spinner shows, so its failure (no API
// URL or key) reaches the caller first; the spinner stops when the guard
// ends, normally or by an error.
class ClientWithSpinner {
 public:
  ClientWithSpinner(const Context* ctx, std::string_view message, console::Console* console_override = nullptr);
  Client& client() const { return *client_; }
  console::Status* status() const { return spinner_.status(); }

 private:
  std::unique_ptr<Client> client_;
  SpinnerGuard spinner_;
};

// Null-safe changes of a spinner's text, and an early stop.
void update_spinner(console::Status* status_indicator, std::string_view message);
void stop_spinner(console::Status* status_indicator);

// What the command palette offers to learn which renderer streams the
// current run; kept under "_slash_session" in the command context object
// as a std::shared_ptr<RendererRegistry>.
class RendererRegistry {
 public:
  virtual ~RendererRegistry() = default;
  virtual void register_active_renderer(RichStreamRenderer* renderer) = 0;
};

struct BuildRendererOptions {
  std::optional<std::string> save_path;  // the run's output is captured to be saved
  bool verbose = false;
  std::optional<bool> live;              // unset: the opposite of verbose
  std::optional<bool> snapshots;         // print finished tool panels
};

// The renderer of a streamed agent run and the console the command prints
// through: the shared console, or a capturing wrapper of it when the run is
// to be saved. The renderer always draws on the real console. Inside the
// palette it is registered as the session's active renderer.
struct RunRenderer {
  std::unique_ptr<RichStreamRenderer> renderer;
  std::shared_ptr<console::Console> console;
  std::shared_ptr<CapturingConsole> capturing;  // set when capturing
};
RunRenderer build_renderer(const Context* ctx, const BuildRendererOptions& options);

}  // namespace rovid_uve::cli
