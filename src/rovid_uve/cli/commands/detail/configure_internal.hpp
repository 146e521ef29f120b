// The steps of the configure wizard, for the commands and their tests.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "rovid_uve/cli/command/command.hpp"
#include "rovid_uve/cli/commands/detail/accounts_internal.hpp"

namespace rovid_uve::cli::configure_detail {

// The wizard's answers: text keys to text values.
using WorkingCopy = std::map<std::string, std::string>;

// Stored in place of a blank URL answer when no URL is stored yet: the
// placeholder the account commands take too.
inline constexpr std::string_view EXAMPLE_API_URL = commands::accounts::detail::kPlaceholderApiUrl;

void render_configuration_header();
// The introduction, then both questions on a copy of `stored`; the copy.
WorkingCopy prompt_configuration_inputs_for_account(const std::optional<base::Json>& stored);
void prompt_api_url(WorkingCopy& working);
void prompt_api_key(WorkingCopy& working);
// Tests the stored account's URL and key; nothing when either is missing.
void test_and_report_connection_for_account(const std::string& account_name, const Context* ctx);
void print_post_configuration_hints(const Context* ctx);

}  // namespace rovid_uve::cli::configure_detail
