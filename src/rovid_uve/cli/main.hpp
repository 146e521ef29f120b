// The root command of `zid`: its global options, the keys it writes into the
// command context object, the start-up decisions (full-screen home, line-mode
// palette or help) and the commands attached to it.
//
// The full-screen home, the palette session and the update notifier are
// separate parts of the program that fill their slot in LaunchSlots when they
// are built in. An empty slot is what an absent part looks like: the home
// test answers no (as when the full-screen toolkit is not installed), the
// palette class does not resolve, and no update check runs, so `zid` alone
// prints its help.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "rovid_uve/cli/command/command.hpp"
#include "rovid_uve/cli/command/run.hpp"

namespace rovid_uve::cli {

inline constexpr std::string_view UPDATE_ERROR_TITLE = "❌ Update Error";
inline constexpr std::string_view AVAILABLE_STATUS = "✅ Available";

// The root group's help ("\b" keeps a paragraph's own line breaks).
inline constexpr std::string_view ROOT_HELP =
    "VX ZID SDK Command Line Interface.\n"
    "\n"
    "A comprehensive CLI for managing VX ZID resources including\n"
    "agents, tools, MCPs, and more.\n"
    "\n"
    "\b\n"
    "Examples:\n"
    "  zid version                     # Show detailed version info\n"
    "  zid configure                   # Configure credentials\n"
    "  zid accounts add prod           # Add account profile\n"
    "  zid accounts use staging        # Switch account\n"
    "  zid agents list                 # List all agents\n"
    "  zid tools create my_tool.py     # Create a new tool\n"
    "  zid agents run my-agent \"Hello world\"  # Run an agent\n"
    "\n"
    "\b\n"
    "Store multiple accounts via 'zid accounts add' and switch with 'zid accounts use'.\n";

struct RootParams {
  std::optional<std::string> api_url;
  std::optional<std::string> api_key;
  double timeout = 30.0;
  std::string view = "rich";
  bool no_tty = false;
  std::optional<std::string> account_name;
  bool classic = false;
  bool robot = false;
};

// The line-mode palette session, as the root command drives it.
class SlashSessionBase {
 public:
  virtual ~SlashSessionBase() = default;
  virtual void run() = 0;
};

using SlashSessionFactory = std::function<std::unique_ptr<SlashSessionBase>(Context&)>;

// Answers true only when an update the user accepted has completed; nothing
// when no check was made.
using UpdateNotifier = std::function<std::optional<bool>(const std::string& current_version,
                                                         console::Console& console, Context& ctx,
                                                         std::string_view slash_command)>;

struct LaunchSlots {
  // Opens the full-screen home (the home launcher) and returns when it closes.
  std::function<void(Context&)> tui_home;
  // Makes the palette session for the invocation's context.
  SlashSessionFactory slash_session;
  UpdateNotifier update_notifier;
};

// The process's slots; empty until the parts that fill them are built in.
LaunchSlots& launch_slots();

// Whether the full-screen home may open: not classic (option or
// ZID_CLASSIC_MODE "1" after trimming), "tty" not false, standard input and
// then output terminals, and the full-screen home present.
bool should_launch_tui(const Context& ctx);
// Whether the palette may open: "tty" not false, standard input and then
// output terminals.
bool should_launch_slash(const Context& ctx);
// The palette session factory, or an empty one when the palette is absent.
SlashSessionFactory resolve_slash_session_class();

// Runs the logging set-up again and quiets the client and HTTP loggers: an
// unset level becomes WARNING; a logger without handlers of its own stops
// passing records to its ancestors.
void suppress_chatty_loggers();
inline const std::vector<std::string> QUIETED_LOGGERS = {"rovid_uve.client", "http.session", "http.transfer"};

// Monotonic clock reading in seconds, for start-up checkpoints.
double monotonic_seconds();
// Logs "CLI startup <label> took <ms>ms" at debug level on "rovid_uve.cli.main".
void log_startup_timing(std::string_view label, double started_at);

// Whether the program runs from a build tree rather than an installation:
// true when no installation directory is a plain text prefix of the
// program's location (an empty location or list included).
bool running_from_source(std::string_view location, const std::vector<std::string>& install_dirs);
// The same for this process; false (installed) when it cannot be told.
bool running_from_source();

// The update notice: nothing when running from source or when no notifier is
// built in, else the notifier's answer.
std::optional<bool> maybe_notify_update(const std::string& current_version, console::Console& console,
                                        Context& ctx, std::string_view slash_command);

// Clears the screen before the full-screen home first opens, on a terminal
// only; never fails.
void clear_terminal_for_tui_handoff(const std::shared_ptr<console::IOStreams>& io = nullptr);

// The root command's handler.
void root_handler(Context& ctx, RootParams& params);

// The root group with its commands attached, built on first use.
const Command& root_command();
// A new root group (tests build their own trees around it).
std::shared_ptr<Command> build_root_command();

// Runs the root command on the program's arguments; returns the exit status.
int main(const std::vector<std::string>& args, RunOptions options = {});

}  // namespace rovid_uve::cli
