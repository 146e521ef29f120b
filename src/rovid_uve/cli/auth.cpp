#include "rovid_uve/cli/auth.hpp"

#include <mutex>
#include <set>
#include <utility>

#include "base/ascii.hpp"
#include "base/env.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "console/io.hpp"

namespace rovid_uve::cli {
namespace {

using base::pytext::non_empty;

std::optional<std::string> env_value(const char* name) {
  auto value = base::env::get(name);
  return non_empty(value) ? value : std::nullopt;
}

void maybe_warn_env_creds_ignored(bool ignore_env_creds) {
  bool& emitted = detail::env_warning_emitted();
  if (emitted || !ignore_env_creds) return;
  if (!env_value("ZID_API_URL") && !env_value("ZID_API_KEY")) return;
  console::process_io()->err() << kEnvCredsIgnoredWarning << '\n' << std::flush;
  emitted = true;
}

void validate_account_exists(const std::optional<std::string>& account_name, const AccountStore& store) {
  if (!non_empty(account_name)) return;
  const std::optional<base::Json> profile = store.get_account(*account_name);
  if (!profile || !base::py_truthy(*profile)) {
    throw AccountNotFoundError("Account '" + *account_name +
                               "' not found. Run 'zid accounts list' to see available accounts.");
  }
}

std::optional<std::string> first_given(std::initializer_list<std::optional<std::string>> values) {
  for (const auto& value : values)
    if (non_empty(value)) return value;
  return std::nullopt;
}

std::string determine_source(const CredentialRequest& request, const AccountStore& store) {
  if (non_empty(request.api_url) || non_empty(request.api_key)) return "flag";
  if (non_empty(request.account_name)) return "account:" + *request.account_name;
  if (const auto active = store.get_active_account(); non_empty(active)) return "active_profile:" + *active;
  return "none";
}

struct ForeignHostWarnings {
  std::mutex mutex;
  std::set<std::pair<std::string, std::string>> seen;
};

ForeignHostWarnings& foreign_host_warnings() {
  static ForeignHostWarnings warnings;
  return warnings;
}

// An explicit URL with an account's key: the key belongs to the account's
// own host, so sending it elsewhere is said out loud.
void maybe_warn_foreign_host(const CredentialRequest& request, const std::optional<std::string>& profile_url,
                             const AccountStore& store) {
  const auto target = detail::url_origin(*request.api_url);
  const auto own = profile_url ? detail::url_origin(*profile_url) : std::nullopt;
  if (target && own && *target == *own) return;
  std::string account = non_empty(request.account_name) ? *request.account_name : "";
  if (account.empty()) account = store.get_active_account().value_or("");
  const std::string where = target.value_or(*request.api_url);
  ForeignHostWarnings& warnings = foreign_host_warnings();
  {
    const std::lock_guard guard(warnings.mutex);
    if (!warnings.seen.emplace(where, account).second) return;
  }
  console::process_io()->err() << "Warning: the API key of account '" << account << "' is sent to " << where
                               << ", which is not that account's API URL. Give --api-key as well to send "
                                  "another key.\n"
                               << std::flush;
}

}  // namespace

namespace detail {

bool& env_warning_emitted() {
  static bool emitted = false;
  return emitted;
}

void forget_foreign_host_warnings() {
  ForeignHostWarnings& warnings = foreign_host_warnings();
  const std::lock_guard guard(warnings.mutex);
  warnings.seen.clear();
}

std::optional<std::string> url_origin(std::string_view url) {
  url = base::pytext::strip_view(url);
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
  const std::string scheme = base::ascii::lower(url.substr(0, scheme_end));
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string host(rest);
  std::string port;
  const auto bracket = host.rfind(']');
  const auto colon = host.rfind(':');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    port = host.substr(colon + 1);
    host.resize(colon);
  }
  if (host.empty()) return std::nullopt;
  if (port.empty()) port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
  return scheme + "://" + base::ascii::lower(host) + (port.empty() ? "" : ":" + port);
}

}  // namespace detail

ResolvedCredentials resolve_credentials(const CredentialRequest& request) {
  const bool both_given = non_empty(request.api_url) && non_empty(request.api_key);
  if (!both_given) maybe_warn_env_creds_ignored(request.ignore_env_creds);
  if (both_given) return {request.api_url, request.api_key, "flag"};

  const std::optional<std::string>& account_name = request.account_name;
  const std::shared_ptr<AccountStore> store = get_account_store();
  try {
    validate_account_exists(account_name, *store);
  } catch (const AccountNotFoundError& error) {
    throw CommandError(error.message(), std::current_exception());
  }

  Credentials profile;
  try {
    profile = store->get_credentials(non_empty(account_name) ? std::optional<std::string_view>(*account_name)
                                                             : std::nullopt);
  } catch (const AccountStoreError&) {
    profile = {};
  }

  ResolvedCredentials out;
  if (request.ignore_env_creds) {
    out.api_url = non_empty(request.api_url) ? request.api_url : profile.first;
    out.api_key = non_empty(request.api_key) ? request.api_key : profile.second;
  } else {
    const auto env_url = env_value("ZID_API_URL");
    const auto env_key = env_value("ZID_API_KEY");
    out.api_url = first_given({request.api_url, env_url});
    if (!out.api_url) out.api_url = profile.first;
    out.api_key = first_given({request.api_key, env_key});
    if (!out.api_key) out.api_key = profile.second;
  }
  if (non_empty(request.api_url) && !non_empty(request.api_key) && non_empty(out.api_key) &&
      out.api_key == profile.second) {
    maybe_warn_foreign_host(request, profile.first, *store);
  }
  out.source = determine_source(request, *store);
  return out;
}

Credentials get_credentials(std::optional<std::string> account_name, std::optional<std::string> api_url,
                            std::optional<std::string> api_key) {
  ResolvedCredentials resolved = resolve_credentials(
      {.account_name = std::move(account_name), .api_url = std::move(api_url), .api_key = std::move(api_key)});
  return {std::move(resolved.api_url), std::move(resolved.api_key)};
}

namespace {

std::optional<std::string> text_entry(const ContextObject* obj, std::string_view key) {
  if (!obj) return std::nullopt;
  const std::string* text = obj->get_if<std::string>(key);
  return text ? std::optional(*text) : std::nullopt;
}

}  // namespace

std::optional<std::string> resolve_api_url_from_context(const ContextObject* ctx_obj, const ContextGetters& getters) {
  const std::optional<std::string> url =
      getters.get_api_url ? getters.get_api_url() : text_entry(ctx_obj, "api_url");
  const std::optional<std::string> account_name =
      getters.get_account_name ? getters.get_account_name() : text_entry(ctx_obj, "account_name");
  if (url) {
    const std::string_view trimmed = base::pytext::strip_view(*url);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  try {
    return resolve_credentials({.account_name = account_name}).api_url;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> resolve_api_url_from_context(const Context* ctx, const ContextGetters& getters) {
  return resolve_api_url_from_context(ctx ? ctx->obj.get() : nullptr, getters);
}

}  // namespace rovid_uve::cli
