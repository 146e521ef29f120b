// The URL and key of add and edit: from the options, from a key piped in on
// standard input, or from prompts (the key hidden), with blank answers
// falling back to the stored profile.
#include <istream>

#include "base/pytext.hpp"
#include "console/markup.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/commands/common_config.hpp"
#include "rovid_uve/cli/commands/detail/accounts_internal.hpp"
#include "rovid_uve/cli/prompts.hpp"

namespace rovid_uve::cli::commands::accounts::detail {

namespace {

using base::pytext::non_empty;

// All of standard input, at most kMaxPipedKeyBytes of it.
std::string read_piped_key() {
  std::istream& in = console::process_io()->in();
  std::string text;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxPipedKeyBytes)
      refuse("Error: The key read from stdin is longer than " + std::to_string(kMaxPipedKeyBytes) + " bytes.");
  }
  in.clear();
  return base::pytext::strip(text);
}

std::string label_line(std::string_view label, std::string_view suffix) {
  return "\n[" + std::string(ACCENT_STYLE) + "]" + std::string(label) + "[/]" + std::string(suffix) + ":";
}

}  // namespace

UrlAndKey collect_account_credentials(const std::optional<std::string>& url,
                                      const std::optional<std::string>& api_key_input, std::string_view name,
                                      const std::optional<base::Json>& existing) {
  const bool stored = has_profile(existing);
  const std::string command_name = stored ? "zid accounts edit" : "zid accounts add";
  const std::string existing_url = stored ? field_text(*existing, "api_url") : "";
  const std::string existing_key = stored ? field_text(*existing, "api_key") : "";
  auto [api_url, api_key] = collect_credentials_from_inputs(url, api_key_input, name, stored ? existing : std::nullopt,
                                                            command_name, existing_url);
  UrlAndKey result = preserve_existing_values(std::move(api_url), std::move(api_key), existing_url, existing_key);
  if (result.first.empty() || result.second.empty()) refuse("Error: Both API URL and API key are required.");
  return result;
}

UrlAndKey collect_credentials_from_inputs(const std::optional<std::string>& url,
                                          const std::optional<std::string>& api_key_input, std::string_view name,
                                          const std::optional<base::Json>& existing, std::string_view command_name,
                                          std::string_view existing_url) {
  const bool read_key_from_stdin = api_key_input && *api_key_input == "-";
  const std::optional<std::string> provided_key = read_key_from_stdin ? std::nullopt : api_key_input;
  const bool stored = has_profile(existing);

  if (non_empty(provided_key) && non_empty(url)) return {*url, *provided_key};
  if (non_empty(provided_key) && !existing_url.empty()) return {std::string(existing_url), *provided_key};
  if (non_empty(provided_key) && stored)
    refuse("Error: Account '" + std::string(name) +
           "' is missing an API URL. Provide --url to set it when rotating the key.");
  if (non_empty(provided_key))
    refuse(
        "Error: --key requires --url for new accounts. Run without --key for prompts or pass both flags for "
        "non-interactive setup.");
  if (non_empty(url)) return get_credentials_non_interactive(*url, read_key_from_stdin, name, command_name);
  if (read_key_from_stdin && stored) return handle_key_rotation(name, existing_url, command_name);
  return get_credentials_interactive(read_key_from_stdin, existing);
}

UrlAndKey get_credentials_non_interactive(std::string_view url, bool read_key_from_stdin, std::string_view name,
                                          std::string_view command_name) {
  if (read_key_from_stdin) {
    if (!console::process_io()->is_terminal(console::Stream::in)) return {std::string(url), read_piped_key()};
    refuse("Error: --key expects stdin or an explicit value. Use '--key <value>' or pipe: cat key.txt | " +
           std::string(command_name) + " " + std::string(name) + " --url " + std::string(url) + " --key");
  }
  console().print(label_line("ZID API Key", ""));
  return {std::string(url), prompt_line("> ", /*hidden=*/true)};
}

UrlAndKey handle_key_rotation(std::string_view name, std::string_view existing_url, std::string_view command_name) {
  if (existing_url.empty())
    refuse("Error: Account '" + std::string(name) + "' is missing an API URL. Provide --url to set it.");
  return get_credentials_non_interactive(existing_url, true, name, command_name);
}

UrlAndKey get_credentials_interactive(bool read_key_from_stdin, const std::optional<base::Json>& existing) {
  if (read_key_from_stdin)
    refuse(
        "Error: --key requires --url. Provide --url with --key <value|-> for non-interactive use or omit --key "
        "to be prompted.");
  render_configuration_header();
  return prompt_account_inputs(existing);
}

void render_configuration_header() {
  render_branding_header(console(), "[bold]ZID Account Configuration[/bold]");
}

UrlAndKey prompt_account_inputs(const std::optional<base::Json>& existing) {
  const bool stored = has_profile(existing);
  console().print("\n[bold]Enter your ZID configuration:[/bold]");
  if (stored) console().print(console::Text("(Leave blank to keep current values)"));
  std::string rule;
  for (int i = 0; i < 50; ++i) rule += "\u2500";
  console().print(console::Text(std::move(rule)));

  const std::string current_url = stored ? field_text(*existing, "api_url") : "";
  console().print(label_line("ZID API URL",
                             " " + (current_url.empty() ? "" : "(current: " + console::escape(current_url) + ")")));
  const std::string new_url = base::pytext::strip(prompt_line("> "));
  std::string api_url = !new_url.empty()       ? new_url
                        : !current_url.empty() ? current_url
                                               : std::string(kPlaceholderApiUrl);

  const std::string current_key_masked = stored ? mask_api_key(optional_field(*existing, "api_key")) : "";
  console().print(label_line(
      "ZID API Key", " " + (current_key_masked.empty() ? "" : "(current: " + console::escape(current_key_masked) + ")")));
  std::string new_key = prompt_line("> ", /*hidden=*/true);
  std::string api_key = !new_key.empty() ? std::move(new_key) : stored ? field_text(*existing, "api_key") : "";
  return {std::move(api_url), std::move(api_key)};
}

UrlAndKey preserve_existing_values(std::string api_url, std::string api_key, std::string_view existing_url,
                                   std::string_view existing_key) {
  if (api_url.empty() && !existing_url.empty()) api_url = existing_url;
  if (api_key.empty() && !existing_key.empty()) api_key = existing_key;
  return {std::move(api_url), std::move(api_key)};
}

}  // namespace rovid_uve::cli::commands::accounts::detail
