// The deprecated `config` group: its switch, banners, gate and telemetry hook.
#include <string>

#include "base/env.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/commands/configure.hpp"
#include "rovid_uve/cli/detail/stdout_console.hpp"

namespace rovid_uve::cli {

namespace {

std::string warning_markup(std::string_view text) {
  return "[" + std::string(WARNING_STYLE) + "]" + std::string(text) + "[/]";
}

constexpr std::string_view kGroupHelp =
    "Configuration management operations (deprecated).\n"
    "\n"
    "These commands are deprecated and will be removed in v0.7.0.\n"
    "Use 'zid accounts ...' commands instead.\n"
    "Set ZID_ENABLE_LEGACY_CONFIG=1 to temporarily re-enable.";

struct GroupParams {};

}  // namespace

console::Console& configure_console() {
  static detail::StdoutConsole holder;
  return holder.get();
}

console::Console& configure_stderr_console() {
  static detail::StdoutConsole holder(/*to_stderr=*/true);
  return holder.get();
}

const std::string& CONFIG_HARD_DEPRECATION_MSG() {
  static const std::string message = warning_markup(
      "⚠️  DEPRECATED: 'zid config ...' commands will be removed in v0.7.0. Use 'zid accounts ...' "
      "(list/add/use/remove/edit) or 'zid configure' for the wizard. Set ZID_ENABLE_LEGACY_CONFIG=1 to "
      "temporarily re-enable these commands.");
  return message;
}

const std::string& CONFIG_SOFT_DEPRECATION_MSG() {
  static const std::string message = warning_markup(
      "Deprecated: 'zid config ...' will be removed in v0.7.0. Use 'zid accounts ...' (list/add/use/remove/edit) "
      "or 'zid configure' for the wizard.");
  return message;
}

bool is_legacy_config_enabled() { return base::env::is_switched_on("ZID_ENABLE_LEGACY_CONFIG"); }

void print_config_deprecation() {
  configure_stderr_console().print(is_legacy_config_enabled() ? CONFIG_SOFT_DEPRECATION_MSG()
                                                              : CONFIG_HARD_DEPRECATION_MSG());
}

bool check_legacy_config_gate() {
  if (is_legacy_config_enabled()) return true;
  configure_stderr_console().print(CONFIG_HARD_DEPRECATION_MSG());
  return false;
}

void enforce_legacy_config_gate(const Context& ctx) {
  if (!check_legacy_config_gate()) ctx.exit(0);
}

void emit_telemetry_event(std::string_view /*event_name*/, const base::Json& /*properties*/) {
  // No destination: events are neither recorded nor sent.
}

std::shared_ptr<const Command> config_group() {
  return CommandBuilder<GroupParams>("config", std::string(kGroupHelp))
      .handler([](Context& ctx, GroupParams&) {
        enforce_legacy_config_gate(ctx);
        print_config_deprecation();
        emit_telemetry_event("config.command",
                             {{"phase", "hard_deprecation"}, {"gated_by_env", is_legacy_config_enabled()}});
      })
      .subcommand(config_configure_command())
      .build();
}

}  // namespace rovid_uve::cli
