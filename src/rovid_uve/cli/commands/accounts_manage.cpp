// `zid accounts rename` and `zid accounts remove`.
#include "base/pytext.hpp"
#include "console/markup.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/commands/accounts.hpp"
#include "rovid_uve/cli/commands/detail/accounts_internal.hpp"
#include "rovid_uve/cli/prompts.hpp"

namespace rovid_uve::cli::commands::accounts {

namespace {

void print_warning(std::string_view text) {
  detail::console().print("[" + std::string(WARNING_STYLE) + "]" + console::escape(text) + "[/]");
}

// A line printed as it is, in one style (never read as markup).
void print_styled(std::string text, std::string_view style) {
  detail::console().print(console::Text(std::move(text), console::Style::parse(style)));
}

}  // namespace

void rename_account(Context&, const RenameAccountParams& params) {
  const std::string& current = params.current_name;
  const std::string& target = params.new_name;
  const auto store = get_account_store();
  if (current == target) {
    print_warning("Source and target names are the same; nothing to rename.");
    return;
  }
  try {
    if (!detail::has_profile(store->get_account(current)))
      detail::refuse("Error: Account '" + current + "' not found.");
    detail::check_account_overwrite(target, *store, params.overwrite);
    store->rename_account(current, target, params.overwrite);
    print_styled("\u2705 Account '" + current + "' renamed to '" + target + "'", SUCCESS_STYLE);
    detail::print_active_account_footer(*store);
  } catch (const Abort&) {
    throw;
  } catch (const Exit&) {
    throw;
  } catch (const std::exception& error) {
    detail::refuse_with(error);
  }
}

void remove_account(Context&, const RemoveAccountParams& params) {
  const std::string& name = params.name;
  const auto store = get_account_store();
  try {
    if (!detail::has_profile(store->get_account(name))) {
      print_warning("Account '" + name + "' not found.");
      return;
    }
    if (!params.force) {
      print_warning("This will remove account '" + name + "'.");
      // Asked on standard output directly, as a plain line.
      const std::string answer = base::pytext::lower(base::pytext::strip(prompt_line("Are you sure? (y/N): ")));
      if (answer != "y" && answer != "yes") {
        detail::console().print(console::Text("Cancelled."));
        return;
      }
    }
    store->remove_account(name);
    print_styled("\u2705 Account '" + name + "' removed", SUCCESS_STYLE);
    if (const auto active = store->get_active_account(); active && !active->empty())
      print_styled("Active account is now: " + *active, SUCCESS_STYLE);
  } catch (const AccountStoreError& error) {
    detail::refuse_with(error);
  }
}

}  // namespace rovid_uve::cli::commands::accounts
