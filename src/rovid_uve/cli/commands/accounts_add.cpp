// `zid accounts add` and `zid accounts edit`.
#include "console/markup.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/commands/accounts.hpp"
#include "rovid_uve/cli/commands/detail/accounts_internal.hpp"

namespace rovid_uve::cli::commands::accounts {

namespace detail {

std::optional<base::Json> check_account_overwrite(std::string_view name, const AccountStore& store,
                                                  bool overwrite) {
  std::optional<base::Json> existing = store.get_account(name);
  if (has_profile(existing) && !overwrite) {
    console().print("[" + std::string(WARNING_STYLE) + "]Account '" + console::escape(name) +
                    "' already exists.[/] Use --yes to overwrite.");
    throw Abort();
  }
  return existing;
}

}  // namespace detail

namespace {

// Saves the profile, then confirms it with `verb` ("saved", "updated") and
// the active-account footer; a store failure is the "Error: " line.
void save_and_report(const AccountStore& store, const std::string& name, const detail::UrlAndKey& credentials,
                     std::string_view verb) {
  try {
    store.add_account(name, credentials.first, credentials.second, /*overwrite=*/true);
    detail::console().print(console::Text("\u2705 Account '" + name + "' " + std::string(verb) + " successfully",
                                          console::Style::parse(SUCCESS_STYLE)));
    detail::print_active_account_footer(store);
  } catch (const AccountStoreError& error) {
    detail::refuse_with(error);
  }
}

}  // namespace

void add_account(Context&, const AddAccountParams& params) {
  const auto store = get_account_store();
  std::optional<base::Json> existing;
  try {
    existing = detail::check_account_overwrite(params.name, *store, params.overwrite);
  } catch (const AccountStoreError& error) {
    detail::refuse_with(error);
  }
  const auto credentials = detail::collect_account_credentials(params.url, params.api_key_input, params.name,
                                                               detail::has_profile(existing) ? existing : std::nullopt);
  save_and_report(*store, params.name, credentials, "saved");
}

void edit_account(Context&, const EditAccountParams& params) {
  const auto store = get_account_store();
  std::optional<base::Json> existing;
  try {
    existing = store->get_account(params.name);
  } catch (const AccountStoreError& error) {
    detail::refuse_with(error);
  }
  if (!detail::has_profile(existing)) {
    detail::print_error("Error: Account '" + params.name + "' not found.");
    detail::console().print("Use [bold]zid accounts add " + console::escape(params.name) +
                            "[/bold] to create a new account.");
    throw Abort();
  }
  const auto credentials = detail::collect_account_credentials(params.url, params.api_key_input, params.name, existing);
  save_and_report(*store, params.name, credentials, "updated");
}

}  // namespace rovid_uve::cli::commands::accounts
