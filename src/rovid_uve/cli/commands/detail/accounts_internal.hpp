// What the account commands share: the module's console, the refusal and
// store-error lines, the active-account footer, the JSON forms, the display
// form of the configuration path, and the credential collector of add and
// edit.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "console/console.hpp"
#include "rovid_uve/cli/account_store.hpp"

namespace rovid_uve::cli::commands::accounts::detail {

// The module's console: standard output with the renderer's defaults.
console::Console& console();

// The masked display form of an API key ("" for none or an empty key).
std::string mask_api_key(const std::optional<std::string>& key);

// A stored field as text: "" when absent or null, the text itself, or the
// ordinary text form of any other value.
std::string field_text(const base::Json& profile, std::string_view key);
// The stored field when it is present and not null.
std::optional<std::string> optional_field(const base::Json& profile, std::string_view key);
// Whether a stored profile counts as present (an empty mapping does not).
bool has_profile(const std::optional<base::Json>& profile);

// Prints `text` (plain, it is escaped here) in ERROR_STYLE.
void print_error(std::string_view text);
// print_error(text), then Abort with `cause` as its cause.
[[noreturn]] void refuse(std::string_view text, std::exception_ptr cause = nullptr);
// "Error: " and the error's message, then Abort chained to it.
[[noreturn]] void refuse_with(const std::exception& error);

// Writes `value` indented by 2, ASCII-only, and a line feed to standard
// output, bypassing the console.
void write_json(const base::Json& value);

// The blank line and "Active account: <name> · <url> · <masked key>" when
// an active account with a stored profile exists; nothing otherwise.
void print_active_account_footer(const AccountStore& store);

// The five fields (name, api_url, api_key_masked, config_path, active),
// then each metadata entry whose value is neither null nor an empty text.
base::Json build_account_json_payload(std::string_view name, const base::Json& api_url,
                                      std::string_view masked_key, std::string_view config_path, bool is_active,
                                      const base::Json& metadata);

// "~/..." for a path under the home folder (after expanding a leading "~"
// and resolving the path), else the expanded path; the text as given when
// the file system cannot tell.
std::string format_config_path(std::string_view config_path);

// The metadata of `show`, in display order: key and label.
inline constexpr std::pair<std::string_view, std::string_view> kMetadataLabels[] = {
    {"notes", "Notes"},
    {"last_used_at", "Last used"},
    {"last_validated_at", "Last validated"},
    {"created_with", "Created with"}};

// The markup lines of the `show` panel.
std::vector<std::string> build_account_display_lines(std::string_view name, std::string_view api_url,
                                                     std::string_view masked_key, std::string_view config_path,
                                                     bool is_active, const base::Json& metadata);

// The stored profile of `name` for add, or nothing; refuses an existing one
// unless `overwrite`.
std::optional<base::Json> check_account_overwrite(std::string_view name, const AccountStore& store, bool overwrite);

// Credential collection for add and edit.

using UrlAndKey = std::pair<std::string, std::string>;

// The base URL taken when an interactive add is answered with no URL.
inline constexpr std::string_view kPlaceholderApiUrl = "https://your-zid-instance.example.com";
// The most that is read of a key piped in on standard input.
inline constexpr std::size_t kMaxPipedKeyBytes = 64 * 1024;

// The URL and key for `name`, from the options, standard input or prompts,
// blanks filled from `existing` (the stored profile being changed, if any).
// Both are non-empty; every refusal ends with Abort.
UrlAndKey collect_account_credentials(const std::optional<std::string>& url,
                                      const std::optional<std::string>& api_key_input, std::string_view name,
                                      const std::optional<base::Json>& existing);

// The steps of the collector.
UrlAndKey collect_credentials_from_inputs(const std::optional<std::string>& url,
                                          const std::optional<std::string>& api_key_input, std::string_view name,
                                          const std::optional<base::Json>& existing, std::string_view command_name,
                                          std::string_view existing_url);
UrlAndKey get_credentials_non_interactive(std::string_view url, bool read_key_from_stdin, std::string_view name,
                                          std::string_view command_name);
UrlAndKey handle_key_rotation(std::string_view name, std::string_view existing_url, std::string_view command_name);
UrlAndKey get_credentials_interactive(bool read_key_from_stdin, const std::optional<base::Json>& existing);
void render_configuration_header();
UrlAndKey prompt_account_inputs(const std::optional<base::Json>& existing);
UrlAndKey preserve_existing_values(std::string api_url, std::string api_key, std::string_view existing_url,
                                   std::string_view existing_key);

}  // namespace rovid_uve::cli::commands::accounts::detail
