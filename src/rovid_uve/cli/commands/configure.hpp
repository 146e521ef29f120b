// The configure commands: `zid configure`, the interactive wizard that sets
// up one account profile (API URL and key), saves it in the account store,
// tests the connection and points to the next commands; and the deprecated
// `config` group, which answers only while ZID_ENABLE_LEGACY_CONFIG is on
// and offers the same wizard as `zid config configure`.
//
// The wizard reads the URL as a line with echo and the key with echo off;
// the key is never shown, only its masked form. Nothing is written before
// both answers are in, and then only through the account store (locked,
// atomic, mode 0600). An interrupt or the end of input at a question stops
// the command with nothing saved.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "console/console.hpp"
#include "rovid_uve/cli/command/command.hpp"

namespace rovid_uve::cli {

// The module's consoles: standard output, and standard error for the
// deprecation banners.
console::Console& configure_console();
console::Console& configure_stderr_console();

// ---- the legacy gate of the config group -------------------------------------

// The group's own configure command, without the program word.
inline constexpr std::string_view CONFIG_CONFIGURE_HINT = "config configure";
// The banners, as console markup in the warning style.
const std::string& CONFIG_HARD_DEPRECATION_MSG();
const std::string& CONFIG_SOFT_DEPRECATION_MSG();

// ZID_ENABLE_LEGACY_CONFIG trimmed and lower-cased is "1", "true", "yes" or
// "on"; read afresh at every call.
bool is_legacy_config_enabled();
// The soft banner on standard error while the switch is on, else the hard one.
void print_config_deprecation();
// True, printing nothing, while the switch is on; else the hard banner on
// standard error and false.
bool check_legacy_config_gate();
// The gate for commands: with the switch off, the hard banner and the end
// of the invocation with status 0 (Exit).
void enforce_legacy_config_gate(const Context& ctx);
// The group's telemetry hook: records nothing and never fails.
void emit_telemetry_event(std::string_view event_name, const base::Json& properties = base::Json::object());

// ---- commands ------------------------------------------------------------------

// `zid configure [--account NAME]`.
std::shared_ptr<const Command> configure_command();
// `zid config configure [--account NAME]`, behind the gate.
std::shared_ptr<const Command> config_configure_command();
// The `config` group.
std::shared_ptr<const Command> config_group();

// The wizard shared by both commands, for the named account (else the active
// one, else "default"). `ctx` decides the form of the command hints (command
// line or palette); null reads as the command line. Store failures end as a
// CommandError with the store's message.
void configure_interactive(const std::optional<std::string>& account_name, const Context* ctx = nullptr);

}  // namespace rovid_uve::cli
