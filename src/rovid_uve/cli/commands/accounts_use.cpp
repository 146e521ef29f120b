// `zid accounts use`: makes a profile the active account once the platform
// has accepted its URL and key.
#include "console/markup.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/commands/accounts.hpp"
#include "rovid_uve/cli/commands/common_config.hpp"
#include "rovid_uve/cli/commands/detail/accounts_internal.hpp"
#include "rovid_uve/rich_components.hpp"

namespace rovid_uve::cli::commands::accounts {

void use_account(Context&, const UseAccountParams& params) {
  const std::string& name = params.name;
  const auto store = get_account_store();
  try {
    const std::optional<base::Json> account = store->get_account(name);
    if (!detail::has_profile(account)) detail::refuse("Error: Account '" + name + "' not found.");

    const std::string url = detail::field_text(*account, "api_url");
    const std::string masked_key = detail::mask_api_key(detail::optional_field(*account, "api_key"));
    const std::string api_key = detail::field_text(*account, "api_key");
    if (url.empty() || api_key.empty()) {
      detail::console().print("[" + std::string(ERROR_STYLE) + "]Error: Account '" + console::escape(name) +
                              "' is missing credentials. Use [bold]zid accounts edit " + console::escape(name) +
                              "[/bold] to update credentials.[/]");
      throw Abort();
    }

    check_connection(url, api_key, detail::console(), {.abort_on_error = true});
    store->set_active_account(name);

    const std::string body = "[" + std::string(SUCCESS_STYLE) + "]Active account \u279c " + console::escape(name) +
                             "[/]\nAPI URL: " + console::escape(url) + "\nKey: " + console::escape(masked_key);
    detail::console().print(ZIDPanel(body, {.title = console::title_markup("\u2705 Account Switched"),
                                            .border_style = console::Style::parse(SUCCESS)}));
  } catch (const Abort&) {
    throw;
  } catch (const Exit&) {
    throw;
  } catch (const std::exception& error) {
    detail::refuse_with(error);
  }
}

}  // namespace rovid_uve::cli::commands::accounts
