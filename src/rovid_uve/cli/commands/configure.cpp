// `zid configure` and `zid config configure`: the interactive wizard.
#include "rovid_uve/cli/commands/configure.hpp"

#include <string>

#include "base/env.hpp"
#include "base/pytext.hpp"
#include "console/markup.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/commands/common_config.hpp"
#include "rovid_uve/cli/commands/detail/accounts_internal.hpp"
#include "rovid_uve/cli/commands/detail/configure_internal.hpp"
#include "rovid_uve/cli/hints.hpp"
#include "rovid_uve/cli/masking.hpp"
#include "rovid_uve/cli/prompts.hpp"

namespace rovid_uve::cli {

namespace {

constexpr std::string_view kDefaultAccountName = "default";

constexpr std::string_view kConfigureCommandHelp =
    "Configure ZID CLI credentials and settings interactively.\n"
    "\n"
    "This is an alias for 'zid config configure' for backward compatibility.\n"
    "For multi-account support, use 'zid accounts add <name>' instead.";

constexpr std::string_view kConfigConfigureHelp =
    "Configure ZID CLI credentials and settings interactively.\n"
    "\n"
    "This command is an alias for 'zid accounts add <name>' and will\n"
    "configure the "
    "specified account (or active account if not specified).";

constexpr std::string_view kAccountHelp = "Account name to configure (defaults to active account)";

struct ConfigureParams {
  std::optional<std::string> account_name;
};

std::string styled(std::string_view style, std::string_view markup) {
  return "[" + std::string(style) + "]" + std::string(markup) + "[/]";
}

using commands::accounts::detail::field_text;

std::string value_of(const configure_detail::WorkingCopy& working, const std::string& key) {
  const auto it = working.find(key);
  return it == working.end() ? std::string() : it->second;
}

bool setup_tip_suppressed() { return base::env::is_switched_on("ZID_SUPPRESS_CONFIGURE_TIP"); }

// The command's form for this mode, highlighted when possible.
std::optional<std::string> highlighted_hint(const std::string& cli_form, const std::string& slash_form,
                                            const Context* ctx) {
  const std::optional<std::string> command = command_hint(cli_form, slash_form, ctx);
  if (!command) return std::nullopt;
  return format_command_hint(command).value_or(*command);
}

}  // namespace

namespace configure_detail {

void render_configuration_header() {
  render_branding_header(configure_console(), "[bold]ZID Configuration[/bold]");
}

WorkingCopy prompt_configuration_inputs_for_account(const std::optional<base::Json>& stored) {
  console::Console& out = configure_console();
  const bool has_stored = stored && stored->is_object() && !stored->empty();
  out.print("");
  out.print("[bold]Enter your ZID configuration:[/bold]");
  if (has_stored) out.print("(Leave blank to keep current values)");
  std::string rule;
  for (int i = 0; i < 50; ++i) rule += "─";
  out.print(rule);

  WorkingCopy working;
  if (has_stored)
    for (const auto& [key, value] : stored->items()) working[key] = field_text(*stored, key);
  prompt_api_url(working);
  prompt_api_key(working);
  return working;
}

void prompt_api_url(WorkingCopy& working) {
  const std::string current = value_of(working, "api_url");
  const std::string suffix = current.empty() ? "" : "(current: " + current + ")";
  configure_console().print("");
  configure_console().print(styled(ACCENT_STYLE, "ZID API URL") + " " + console::escape(suffix) + ":");
  const std::string answer = base::pytext::strip(prompt_line("> "));
  if (!answer.empty()) {
    working["api_url"] = answer;
  } else if (current.empty()) {
    working["api_url"] = std::string(EXAMPLE_API_URL);
  }
}

void prompt_api_key(WorkingCopy& working) {
  const auto stored = working.find("api_key");
  const std::string masked =
      stored == working.end() || stored->second.empty() ? "" : mask_api_key_display(stored->second);
  const std::string suffix = masked.empty() ? "" : "(current: " + masked + ")";
  configure_console().print("");
  configure_console().print(styled(ACCENT_STYLE, "ZID API Key") + " " + console::escape(suffix) + ":");
  std::string answer = prompt_line("> ", /*hidden=*/true);
  if (!answer.empty()) working["api_key"] = std::move(answer);
}

void test_and_report_connection_for_account(const std::string& account_name, const Context* ctx) {
  const std::optional<base::Json> account = get_account_store()->get_account(account_name);
  if (!account) return;
  const std::string url = field_text(*account, "api_url");
  const std::string key = field_text(*account, "api_key");
  if (url.empty() || key.empty()) return;
  std::optional<std::string> extra_hint;
  if (const auto hint = highlighted_hint("status", "status", ctx))
    extra_hint = "   You can run " + *hint + " later to test again";
  check_connection(url, key, configure_console(), {.abort_on_error = false, .extra_hint = extra_hint});
}

void print_post_configuration_hints(const Context* ctx) {
  console::Console& out = configure_console();
  out.print("");
  out.print("💡 You can now use ZID CLI commands!");
  if (const auto hint = highlighted_hint("status", "status", ctx)) out.print("   • Run " + *hint + " to check connection");
  if (const auto hint = highlighted_hint("agents list", "agents", ctx))
    out.print("   • Run " + *hint + " to see your agents");
}

}  // namespace configure_detail

void configure_interactive(const std::optional<std::string>& account_name, const Context* ctx) {
  namespace cd = configure_detail;
  try {
    const std::shared_ptr<AccountStore> store = get_account_store();
    std::string name;
    if (account_name && !account_name->empty()) {
      name = *account_name;
    } else if (const auto active = store->get_active_account(); active && !active->empty()) {
      name = *active;
    } else {
      name = std::string(kDefaultAccountName);
    }
    const std::optional<base::Json> stored = store->get_account(name);
    cd::render_configuration_header();
    cd::WorkingCopy working = cd::prompt_configuration_inputs_for_account(stored);
    const std::string url = value_of(working, "api_url");
    const std::string key = value_of(working, "api_key");
    if (!url.empty() && !key.empty()) {
      store->add_account(name, url, key, /*overwrite=*/true);
      configure_console().print("");
      configure_console().print(console::Text("✅ Configuration saved to account '" + name + "'", SUCCESS_STYLE));
    }
    cd::test_and_report_connection_for_account(name, ctx);
    cd::print_post_configuration_hints(ctx);
    commands::accounts::detail::print_active_account_footer(*store);
  } catch (const AccountStoreError& error) {
    throw CommandError(error.message(), std::current_exception());
  }
}

std::shared_ptr<const Command> configure_command() {
  return CommandBuilder<ConfigureParams>("configure", std::string(kConfigureCommandHelp))
      .option({"--account"}, &ConfigureParams::account_name, {.help = std::string(kAccountHelp)})
      .handler([](Context& ctx, ConfigureParams& params) {
        if (!setup_tip_suppressed()) {
          configure_console().print(styled(WARNING_STYLE, "Setup tip:") +
                                    " Prefer 'zid accounts add <name>' or 'zid configure' from your terminal for "
                                    "multi-account setup. Launching the interactive wizard now...");
        }
        configure_interactive(params.account_name, &ctx);
      })
      .build();
}

std::shared_ptr<const Command> config_configure_command() {
  return CommandBuilder<ConfigureParams>("configure", std::string(kConfigConfigureHelp))
      .option({"--account"}, &ConfigureParams::account_name, {.help = std::string(kAccountHelp)})
      .handler([](Context& ctx, ConfigureParams& params) {
        enforce_legacy_config_gate(ctx);
        configure_interactive(params.account_name, &ctx);
      })
      .build();
}

}  // namespace rovid_uve::cli
