#include "rovid_uve/cli/main.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "base/env.hpp"
#include "base/logging.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/commands/accounts.hpp"
#include "rovid_uve/cli/commands/configure.hpp"
#include "rovid_uve/cli/core/output.hpp"
#include "rovid_uve/runner/logging_config.hpp"

#ifndef ZID_INSTALL_PREFIX
#define ZID_INSTALL_PREFIX "/usr/local"
#endif

namespace rovid_uve::cli {

namespace logging = base::logging;

LaunchSlots& launch_slots() {
  static LaunchSlots slots;
  return slots;
}

namespace {

bool flag_of(const Context& ctx, std::string_view key, bool fallback) {
  if (!ctx.obj) return fallback;
  const std::any* value = ctx.obj->find(key);
  if (!value || !value->has_value()) return value ? false : fallback;
  if (const bool* b = std::any_cast<bool>(value)) return *b;
  return true;
}

bool classic_mode_from_environment() {
  const std::string value = base::env::get_or("ZID_CLASSIC_MODE", "");
  const auto first = value.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return false;
  const auto last = value.find_last_not_of(" \t\n\r\f\v");
  return value.substr(first, last - first + 1) == "1";
}

bool both_terminals(const Context& ctx) {
  return ctx.io().is_terminal(console::Stream::in) && ctx.io().is_terminal(console::Stream::out);
}

}  // namespace

bool should_launch_tui(const Context& ctx) {
  if (flag_of(ctx, "classic", false)) return false;
  if (classic_mode_from_environment()) return false;
  if (!flag_of(ctx, "tty", true)) return false;
  if (!both_terminals(ctx)) return false;
  return static_cast<bool>(launch_slots().tui_home);
}

bool should_launch_slash(const Context& ctx) {
  if (!flag_of(ctx, "tty", true)) return false;
  return both_terminals(ctx);
}

SlashSessionFactory resolve_slash_session_class() { return launch_slots().slash_session; }

void suppress_chatty_loggers() {
  runner::setup_cli_logging();
  for (const auto& name : QUIETED_LOGGERS) {
    logging::Logger& logger = logging::get_logger(name);
    if (logger.level() == logging::NOTSET) logger.set_level(logging::WARNING);
    if (logger.handlers().empty()) logger.set_propagate(false);
  }
}

double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void log_startup_timing(std::string_view label, double started_at) {
  logging::Logger& logger = logging::get_logger("rovid_uve.cli.main");
  if (!logger.is_enabled_for(logging::DEBUG)) return;
  const double elapsed_ms = (monotonic_seconds() - started_at) * 1000.0;
  logger.debug("CLI startup %s took %.2fms", std::string(label), elapsed_ms);
}

bool running_from_source(std::string_view location, const std::vector<std::string>& install_dirs) {
  for (const auto& dir : install_dirs)
    if (location.starts_with(dir)) return false;
  return true;
}

bool running_from_source() {
  try {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return false;
    const std::string prefix = ZID_INSTALL_PREFIX;
    return running_from_source(exe.string(), {prefix + "/bin/", prefix + "/libexec/"});
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<bool> maybe_notify_update(const std::string& current_version, console::Console& console,
                                        Context& ctx, std::string_view slash_command) {
  if (running_from_source()) return std::nullopt;
  const UpdateNotifier& notifier = launch_slots().update_notifier;
  if (!notifier) return std::nullopt;
  return notifier(current_version, console, ctx, slash_command);
}

void clear_terminal_for_tui_handoff(const std::shared_ptr<console::IOStreams>& io) {
  try {
    console::Console console(console::ConsoleOptions{.io = io});
    if (console.is_terminal()) console.write_control("\x1b[2J\x1b[H");
  } catch (...) {
    // A screen that cannot be cleared is no reason to stop.
  }
}

void root_handler(Context& ctx, RootParams& params) {
  ContextObject& obj = ctx.ensure_object();
  auto optional_text = [](const std::optional<std::string>& value) {
    return value ? std::any(*value) : std::any();
  };
  obj.set("api_url", optional_text(params.api_url));
  obj.set("api_key", optional_text(params.api_key));
  obj.set("timeout", params.timeout);
  obj.set("view", params.view);
  obj.set("account_name", optional_text(params.account_name));
  obj.set("classic", params.classic);
  obj.set("robot", params.robot);

  if (params.robot) {
    base::env::set("ZID_ROBOT_LOGO", "1");
  } else {
    base::env::unset("ZID_ROBOT_LOGO");
  }
  suppress_chatty_loggers();
  const double started_at = monotonic_seconds();
  obj.set("tty", !params.no_tty);

  const bool no_subcommand = !ctx.invoked_subcommand.has_value();
  const bool launch_tui = no_subcommand && !ctx.resilient_parsing && should_launch_tui(ctx);
  SlashSessionFactory slash_session;
  if (!ctx.invoked_subcommand && !ctx.resilient_parsing && !launch_tui && should_launch_slash(ctx))
    slash_session = resolve_slash_session_class();

  if (!ctx.resilient_parsing && flag_of(ctx, "tty", true)) {
    auto console = std::make_shared<console::Console>(console::ConsoleOptions{.io = ctx.io_ptr()});
    const std::string version = sdk_version();
    const std::optional<bool> updated = maybe_notify_update(version, *console, ctx, "update");
    obj.set("_preferred_console", console);
    if (updated == true) ctx.exit(0);
  }
  log_startup_timing("route selection", started_at);

  if (ctx.invoked_subcommand || ctx.resilient_parsing) return;
  if (launch_tui) {
    launch_slots().tui_home(ctx);
    ctx.exit(0);
  }
  if (slash_session) {
    if (auto session = slash_session(ctx)) {
      session->run();
      ctx.exit(0);
    }
  }
  ctx.io().out() << ctx.get_help();
  ctx.io().out().flush();
  ctx.exit(0);
}

namespace {

struct VersionParams {};

std::shared_ptr<const Command> version_command() {
  return CommandBuilder<VersionParams>("version", "Show version information.")
      .handler([](Context&, VersionParams&) {
        ZIDBranding::create_from_sdk(sdk_version(), std::string("rovid-uve")).display_version_panel();
      })
      .build();
}

// The commands attached to the root, in the order they are attached. Each
// command group joins this list when it is built into the program.
std::vector<std::shared_ptr<const Command>> attached_commands() {
  return {commands::accounts::accounts_group(), version_command(), configure_command(), config_group()};
}

}  // namespace

std::shared_ptr<Command> build_root_command() {
  auto root =
      CommandBuilder<RootParams>("main", std::string(ROOT_HELP))
          .group(/*invoke_without_command=*/true)
          .action({"--version"}, ParamType::flag,
                  {.help = "Show the version and exit.",
                   .eager =
                       [](Context& ctx) {
                         ctx.io().out() << ctx.info_name() << ", version " << sdk_version() << "\n";
                         ctx.io().out().flush();
                         ctx.exit(0);
                       }})
          .option({"--api-url"}, &RootParams::api_url,
                  {.help = "(Deprecated) ZID API URL; use profiles via --account instead", .hidden = true})
          .option({"--api-key"}, &RootParams::api_key,
                  {.help = "(Deprecated) ZID API Key; use profiles via --account instead", .hidden = true})
          .option({"--timeout"}, &RootParams::timeout, {.help = "Request timeout in seconds"})
          .option({"--view"}, &RootParams::view,
                  {.help = "Output view format", .choices = {"rich", "plain", "json", "md"}})
          .flag({"--no-tty"}, &RootParams::no_tty, {.help = "Disable TTY renderer"})
          .option({"--account"}, &RootParams::account_name,
                  {.help = "Target a named account profile for this command", .hidden = true})
          .flag({"--classic"}, &RootParams::classic,
                {.help = "Use classic slash prompt instead of TUI (fallback mode)"})
          .flag({"--robot"}, &RootParams::robot, {.help = "Use robot-themed logo in TUI"})
          .handler(root_handler)
          .build();
  for (auto& command : attached_commands()) root->add_subcommand(std::move(command));
  return root;
}

const Command& root_command() {
  static const std::shared_ptr<Command> root = build_root_command();
  return *root;
}

int main(const std::vector<std::string>& args, RunOptions options) {
  return run_command(root_command(), args, std::move(options));
}

}  // namespace rovid_uve::cli
