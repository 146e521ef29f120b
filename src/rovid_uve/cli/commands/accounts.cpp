// The accounts group, its shared routines and `zid accounts list`.
#include "rovid_uve/cli/commands/accounts.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "base/env.hpp"
#include "base/pyrepr.hpp"
#include "console/markup.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/commands/detail/accounts_internal.hpp"
#include "rovid_uve/cli/detail/stdout_console.hpp"
#include "rovid_uve/cli/hints.hpp"
#include "rovid_uve/cli/masking.hpp"
#include "rovid_uve/icons.hpp"
#include "rovid_uve/rich_components.hpp"

namespace rovid_uve::cli::commands::accounts {

namespace detail {

namespace fs = std::filesystem;
using base::Json;

console::Console& console() {
  static cli::detail::StdoutConsole instance;
  return instance.get();
}

std::string mask_api_key(const std::optional<std::string>& key) { return mask_api_key_display(key); }

std::optional<std::string> optional_field(const Json& profile, std::string_view key) {
  if (!profile.is_object()) return std::nullopt;
  const auto it = profile.find(key);
  if (it == profile.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return base::py_str(*it);
}

std::string field_text(const Json& profile, std::string_view key) {
  return optional_field(profile, key).value_or("");
}

bool has_profile(const std::optional<Json>& profile) {
  return profile && !profile->is_null() && !(profile->is_object() && profile->empty());
}

void print_error(std::string_view text) {
  console().print("[" + std::string(ERROR_STYLE) + "]" + console::escape(text) + "[/]");
}

void refuse(std::string_view text, std::exception_ptr cause) {
  print_error(text);
  Abort abort;
  abort.set_cause(std::move(cause));
  throw abort;
}

void refuse_with(const std::exception& error) {
  const auto* own = dynamic_cast<const base::Exception*>(&error);
  refuse("Error: " + (own ? own->message() : std::string(error.what())), std::current_exception());
}

void write_json(const Json& value) {
  std::ostream& out = console::process_io()->out();
  out << base::dumps(value, {.indent = 2}) << "\n";
  out.flush();
}

void print_active_account_footer(const AccountStore& store) {
  const std::optional<std::string> active = store.get_active_account();
  if (!active || active->empty()) return;
  const std::optional<Json> profile = store.get_account(*active);
  if (!has_profile(profile)) return;
  const std::string url = field_text(*profile, "api_url");
  const std::string masked = mask_api_key(optional_field(*profile, "api_key"));
  console().print("\n[" + std::string(SUCCESS_STYLE) + "]Active account[/]: " + console::escape(*active) +
                  " \u00b7 " + console::escape(url) + " \u00b7 " + console::escape(masked));
}

Json build_account_json_payload(std::string_view name, const Json& api_url, std::string_view masked_key,
                                std::string_view config_path, bool is_active, const Json& metadata) {
  Json payload = Json::object();
  payload["name"] = std::string(name);
  payload["api_url"] = api_url;
  payload["api_key_masked"] = std::string(masked_key);
  payload["config_path"] = std::string(config_path);
  payload["active"] = is_active;
  if (metadata.is_object()) {
    for (const auto& [key, value] : metadata.items()) {
      if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) continue;
      payload[key] = value;
    }
  }
  return payload;
}

namespace {

// The home folder as "~" expands it: HOME, else the password database.
std::optional<fs::path> home_directory() {
  if (const auto home = base::env::get("HOME")) return fs::path(*home);
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return fs::path(entry->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> expand_user(std::string_view text) {
  if (text != "~" && !text.starts_with("~/")) return fs::path(text);
  const auto home = home_directory();
  if (!home) return std::nullopt;
  return text == "~" ? *home : *home / fs::path(text.substr(2));
}

// The named components of a path ("/" first for an absolute one), without
// empty and "." steps.
std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    const std::string text = part.string();
    if (text.empty() || text == ".") continue;
    parts.push_back(text);
  }
  return parts;
}

}  // namespace

std::string format_config_path(std::string_view config_path) {
  const std::optional<fs::path> path = expand_user(config_path);
  const std::optional<fs::path> home = home_directory();
  if (!path || !home) return std::string(config_path);
  std::error_code error;
  const fs::path absolute = fs::absolute(*path, error);
  if (error) return std::string(config_path);
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  if (error) return std::string(config_path);
  const auto home_parts = components(*home);
  const auto parts = components(resolved);
  if (parts.size() >= home_parts.size() && std::equal(home_parts.begin(), home_parts.end(), parts.begin())) {
    if (parts.size() == home_parts.size()) return "~/.";
    std::string out = "~";
    for (std::size_t i = home_parts.size(); i < parts.size(); ++i) out += "/" + parts[i];
    return out;
  }
  return path->string();
}

}  // namespace detail

namespace {

using base::Json;
using detail::console;

struct GroupParams {};

constexpr std::string_view kAddHelp =
    "Add a new account profile.\n"
    "\n"
    "NAME is the account name (1-32 chars, alphanumeric, dash, underscore).\n"
    "\n"
    "By default, this command runs interactively, prompting for API URL and key.\n"
    "For non-interactive use, provide --url with --key <value> or --key - (stdin).\n"
    "\n"
    "If the account already exists, use --yes to overwrite without prompting.\n"
    "To update an existing account, use [bold]zid accounts edit <name>[/bold] instead.\n";

constexpr std::string_view kEditHelp =
    "Edit an existing account profile's URL or key.\n"
    "\n"
    "NAME is the account name to edit.\n"
    "\n"
    "By default, this command runs interactively, showing current values and\n"
    "prompting for new ones. Leave fields blank to keep current values.\n"
    "\n"
    "For non-interactive use, provide --url to change the URL, --key <value> to rotate the key,\n"
    "or --key - (stdin) for scripts. Stored values are reused for any fields not provided.\n";

void print_list_table(const Json& accounts, const std::optional<std::string>& active) {
  ZIDTable table({.title = console::Text(std::string(ICON_TOOL) + " ZID Accounts")});
  table.add_column("Name", {.style = console::Style::parse(INFO), .width = 20});
  table.add_column("API URL", {.style = console::Style::parse(SUCCESS), .width = 40});
  table.add_column("Key (masked)", {.style = console::Style::parse(NEUTRAL), .width = 20});
  table.add_column("Status", {.style = console::Style::parse(SUCCESS_STYLE), .width = 10});

  std::vector<std::string> names;
  for (const auto& [name, profile] : accounts.items()) names.push_back(name);
  std::sort(names.begin(), names.end());  // byte order: code-point order for UTF-8
  for (const auto& name : names) {
    const Json& profile = accounts.at(name);
    const std::string status = active && name == *active ? "[bold green]\u25cf[/bold green] active" : "";
    table.add_row({console::escape(name), console::escape(detail::field_text(profile, "api_url")),
                   console::escape(detail::mask_api_key(detail::optional_field(profile, "api_key"))), status});
  }
  console().print(table);
}

}  // namespace

void list_accounts(Context& ctx, const ListAccountsParams& params) {
  try {
    const auto store = get_account_store();
    const Json accounts = store->list_accounts();
    const std::optional<std::string> active = store->get_active_account();

    if (params.output_json) {
      Json records = Json::array();
      for (const auto& [name, profile] : accounts.items()) {
        Json record = Json::object();
        record["name"] = name;
        const bool has_url = profile.is_object() && profile.contains("api_url");
        record["api_url"] = has_url ? profile.at("api_url") : Json("");
        record["has_key"] = profile.is_object() && profile.contains("api_key") && base::py_truthy(profile.at("api_key"));
        record["active"] = active && name == *active;
        records.push_back(std::move(record));
      }
      detail::write_json(records);
      return;
    }

    if (accounts.empty()) {
      console().print("[" + std::string(WARNING_STYLE) + "]No accounts found.[/]");
      const auto hint = command_hint(std::string("accounts add"), std::string("login"), &ctx);
      if (hint && !hint->empty()) {
        const auto formatted = format_command_hint(hint);
        console().print("Run " + formatted.value_or(*hint) + " to add an account.");
      }
      return;
    }

    print_list_table(accounts, active);
    if (active && !active->empty())
      console().print("\n[" + std::string(SUCCESS_STYLE) + "]Active account[/]: " + console::escape(*active));
    console().print("\n[" + std::string(INFO) +
                    "]\U0001F4A1 Tip[/]: To update an account's URL or key, use: [bold]zid accounts edit "
                    "<name>[/bold]");
  } catch (const AccountStoreError& error) {
    detail::refuse_with(error);
  }
}

const std::shared_ptr<const Command>& accounts_group() {
  static const std::shared_ptr<const Command> group = [] {
    const OptionInfo json_flag{.help = "Output in JSON format"};
    auto list = CommandBuilder<ListAccountsParams>("list", "List all account profiles.")
                    .flag({"--json"}, &ListAccountsParams::output_json, json_flag)
                    .handler([](Context& ctx, ListAccountsParams& p) { list_accounts(ctx, p); })
                    .build();
    auto show = CommandBuilder<ShowAccountParams>("show", "Show details for a single account profile.")
                    .argument("name", &ShowAccountParams::name)
                    .flag({"--json"}, &ShowAccountParams::output_json, json_flag)
                    .handler([](Context& ctx, ShowAccountParams& p) { show_account(ctx, p); })
                    .build();
    auto add = CommandBuilder<AddAccountParams>("add", std::string(kAddHelp))
                   .argument("name", &AddAccountParams::name)
                   .option({"--url"}, &AddAccountParams::url, {.help = "API URL (required for non-interactive mode)"})
                   .option({"--key"}, &AddAccountParams::api_key_input,
                           {.help = "API key value. Pass without a value or '-' to read from stdin. Requires "
                                    "--url for non-interactive use.",
                            .flag_value = "-"})
                   .flag({"--yes"}, &AddAccountParams::overwrite,
                         {.help = "Overwrite existing account without prompting"})
                   .handler([](Context& ctx, AddAccountParams& p) { add_account(ctx, p); })
                   .build();
    auto edit = CommandBuilder<EditAccountParams>("edit", std::string(kEditHelp))
                    .argument("name", &EditAccountParams::name)
                    .option({"--url"}, &EditAccountParams::url,
                            {.help = "API URL (optional, leave blank to keep current)"})
                    .option({"--key"}, &EditAccountParams::api_key_input,
                            {.help = "API key value. Pass without a value or '-' to read from stdin. Uses stored "
                                     "URL unless --url is provided.",
                             .flag_value = "-"})
                    .handler([](Context& ctx, EditAccountParams& p) { edit_account(ctx, p); })
                    .build();
    auto use = CommandBuilder<UseAccountParams>("use", "Switch to a different account profile.")
                   .argument("name", &UseAccountParams::name)
                   .handler([](Context& ctx, UseAccountParams& p) { use_account(ctx, p); })
                   .build();
    auto rename = CommandBuilder<RenameAccountParams>("rename", "Rename an account profile.")
                      .argument("current_name", &RenameAccountParams::current_name)
                      .argument("new_name", &RenameAccountParams::new_name)
                      .flag({"--yes"}, &RenameAccountParams::overwrite,
                            {.help = "Overwrite target account if it already exists"})
                      .handler([](Context& ctx, RenameAccountParams& p) { rename_account(ctx, p); })
                      .build();
    auto remove = CommandBuilder<RemoveAccountParams>("remove", "Remove an account profile.")
                      .argument("name", &RemoveAccountParams::name)
                      .flag({"--yes"}, &RemoveAccountParams::force, {.help = "Skip confirmation prompt"})
                      .handler([](Context& ctx, RemoveAccountParams& p) { remove_account(ctx, p); })
                      .build();
    return std::shared_ptr<const Command>(CommandBuilder<GroupParams>("accounts", "Manage multiple account profiles.")
                                              .subcommand(list)
                                              .subcommand(show)
                                              .subcommand(add)
                                              .subcommand(edit)
                                              .subcommand(use)
                                              .subcommand(rename)
                                              .subcommand(remove)
                                              .build());
  }();
  return group;
}

}  // namespace rovid_uve::cli::commands::accounts
