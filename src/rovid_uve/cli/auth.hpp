// Which API base URL and key a command uses, and where they came from.
//
// When both an explicit URL and an explicit key are given they are used as
// they are. Otherwise each is chosen on its own: the explicit value, else
// (only for callers that ask for it) ZID_API_URL / ZID_API_KEY, else the
// named account or, with no name, the active account. A named account must
// exist. The command line ignores the two variables, and says so once per
// process on standard error when one of them is set.
//
//   auto [url, key, source] = resolve_credentials({.account_name = "prod"});
//   // source: "flag", "account:prod", "active_profile:<name>" or "none"
//
// An explicit URL without a key takes the account's key. When that URL
// points to another host than the account's own URL, a warning on standard
// error (once per host and account in a process) says that the account's key
// is sent there.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/command/command.hpp"

namespace rovid_uve::cli {

struct ResolvedCredentials {
  std::optional<std::string> api_url;
  std::optional<std::string> api_key;
  std::string source;
};

struct CredentialRequest {
  std::optional<std::string> account_name;
  std::optional<std::string> api_url;
  std::optional<std::string> api_key;
  bool ignore_env_creds = true;
};

inline constexpr std::string_view kEnvCredsIgnoredWarning =
    "Warning: CLI ignores ZID_API_URL/ZID_API_KEY; use account profiles via 'zid accounts add/use'. "
    "Python SDK callers can opt in with ignore_env_creds=False.";

// CommandError "Account '<name>' not found. Run 'zid accounts list' to see
// available accounts." (caused by AccountNotFoundError) for a named account
// that does not exist or holds an empty profile.
ResolvedCredentials resolve_credentials(const CredentialRequest& request = {});

// The URL and key of resolve_credentials, environment ignored.
Credentials get_credentials(std::optional<std::string> account_name = std::nullopt,
                            std::optional<std::string> api_url = std::nullopt,
                            std::optional<std::string> api_key = std::nullopt);

// Getters that replace reading "api_url" / "account_name" from the context.
struct ContextGetters {
  std::function<std::optional<std::string>()> get_api_url;
  std::function<std::optional<std::string>()> get_account_name;
};

// The URL for a context: its "api_url" entry (or the getter's answer) with
// blanks trimmed when it is a text that is not blank, else the URL of the
// named or active account; nothing when resolution fails or finds none.
std::optional<std::string> resolve_api_url_from_context(const ContextObject* ctx_obj,
                                                        const ContextGetters& getters = {});
std::optional<std::string> resolve_api_url_from_context(const Context* ctx, const ContextGetters& getters = {});

namespace detail {
// Set once the environment warning has been printed; tests put it back.
bool& env_warning_emitted();
// Origins ("https://host:port") already warned about, with the account.
void forget_foreign_host_warnings();
// "scheme://host:port", lower-cased, with the scheme's default port;
// nothing for a URL without scheme or host.
std::optional<std::string> url_origin(std::string_view url);
}  // namespace detail

}  // namespace rovid_uve::cli
