// Migration of legacy configuration files to version 2.
//
// A single-profile file (top-level api_url and api_key, completed from
// auth.json where it lacks one) becomes the profile "default"; unversioned
// profiles are copied as found. Only timeout and history_default_limit
// survive from the rest of a legacy file.
#include <algorithm>
#include <string>

#include "base/json.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/account_store_file.hpp"

namespace rovid_uve::cli::detail {
namespace fs = std::filesystem;
using base::Json;

std::optional<std::string> given_text(const Json* value) {
  if (value && value->is_string() && !value->get_ref<const std::string&>().empty()) {
    return value->get<std::string>();
  }
  return std::nullopt;
}

namespace {

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Fills a missing URL or key from auth.json. A file that is missing, cannot
// be read or is not a JSON object changes nothing.
void fill_from_auth_json(std::optional<std::string>& api_url, std::optional<std::string>& api_key,
                         const fs::path& config_dir) {
  if (api_url && api_key) return;
  Json auth;
  try {
    const auto bytes = read_config_bytes(config_dir / "auth.json");
    if (!bytes || bytes->size() > kMaxConfigBytes) return;
    auth = base::loads(*bytes);
  } catch (const base::Exception&) {
    return;
  }
  if (!api_url) api_url = given_text(member(auth, "api_url"));
  if (!api_key) api_key = given_text(member(auth, "api_key"));
}

Json default_account(const std::optional<std::string>& api_url, const std::optional<std::string>& api_key) {
  Json accounts = Json::object();
  if (!api_url || !api_key) return accounts;
  const std::string url(base::pytext::strip_view(*api_url));
  const std::string key(base::pytext::strip_view(*api_key));
  if (url.empty() || key.empty()) return accounts;
  Json profile = Json::object();
  profile["api_url"] = url;
  profile["api_key"] = key;
  accounts["default"] = std::move(profile);
  return accounts;
}

std::string chosen_active(const Json& legacy, const Json& accounts) {
  if (const auto active = given_text(member(legacy, "active_account")); active && accounts.contains(*active)) {
    return *active;
  }
  if (accounts.contains("default")) return "default";
  std::string first;
  bool have = false;
  for (auto it = accounts.begin(); it != accounts.end(); ++it) {
    if (!have || it.key() < first) first = it.key();  // byte order is code point order in UTF-8
    have = true;
  }
  return first;
}

}  // namespace

Json migrate_legacy_config(const Json& legacy, const fs::path& config_dir) {
  Json result = Json::object();
  result["version"] = CONFIG_VERSION;
  result["active_account"] = "default";
  result["accounts"] = Json::object();

  const Json* existing = member(legacy, "accounts");
  if (existing && existing->is_object() && !existing->empty()) {
    result["accounts"] = *existing;
    result["active_account"] = chosen_active(legacy, *existing);
  } else {
    std::optional<std::string> api_url = given_text(member(legacy, "api_url"));
    std::optional<std::string> api_key = given_text(member(legacy, "api_key"));
    fill_from_auth_json(api_url, api_key, config_dir);
    result["accounts"] = default_account(api_url, api_key);
    if (result["accounts"].empty()) result.erase("active_account");
  }
  for (const char* key : {"timeout", "history_default_limit"}) {
    if (const Json* value = member(legacy, key)) result[key] = *value;
  }
  return result;
}

}  // namespace rovid_uve::cli::detail
