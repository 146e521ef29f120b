#include "rovid_uve/cli/account_store.hpp"

#include <mutex>
#include <optional>

#include "base/pyrepr.hpp"
#include "rovid_uve/cli/account_store_file.hpp"
#include "rovid_uve/cli/config.hpp"

namespace rovid_uve::cli {
namespace fs = std::filesystem;
using base::Json;
using detail::given_text;

namespace {

// Copies the active profile's URL and key to the top level, or removes the
// top-level pair when no stored account is active.
void mirror_top_level_credentials(Json& config) {
  if (!MIRROR_TOP_LEVEL_CREDS) return;
  const auto active_it = config.find("active_account");
  const std::optional<std::string> active = given_text(active_it == config.end() ? nullptr : &*active_it);
  const Json* profile = nullptr;
  if (active && config.contains("accounts") && config["accounts"].is_object()) {
    const Json& accounts = config["accounts"];
    if (const auto it = accounts.find(*active); it != accounts.end()) profile = &*it;
  }
  if (!profile) {
    config.erase("api_url");
    config.erase("api_key");
    return;
  }
  if (!profile->is_object()) {
    throw base::AttributeError("'" + base::py_type_name(*profile) + "' object has no attribute 'get'");
  }
  const auto url = profile->find("api_url");
  const auto key = profile->find("api_key");
  const Json url_value = url == profile->end() ? Json("") : *url;
  const Json key_value = key == profile->end() ? Json("") : *key;
  config["api_url"] = url_value;
  config["api_key"] = key_value;
}

// The lock is held. Reads the file; a legacy one is migrated and written
// back first. A write-back that fails leaves the legacy content, which is
// what the caller gets, and the next load tries again.
Json load_locked(const AccountStore& store) {
  Json raw = detail::parse_config(detail::read_config_bytes(store.config_file()), store.config_file());
  if (raw.contains("version")) return raw;
  Json migrated = detail::migrate_legacy_config(raw, store.config_dir());
  mirror_top_level_credentials(migrated);
  try {
    detail::write_config_locked(store.config_file(), migrated);
  } catch (const AccountStoreError&) {
    return raw;
  }
  return detail::parse_config(detail::read_config_bytes(store.config_file()), store.config_file());
}

// The profiles of a configuration: its "accounts" mapping, or nothing when
// the key is missing or holds something else.
const Json* accounts_of(const Json& config) {
  const auto it = config.find("accounts");
  return it != config.end() && it->is_object() ? &*it : nullptr;
}

bool holds(const Json& config, std::string_view name) {
  const Json* accounts = accounts_of(config);
  return accounts && accounts->contains(name);
}

bool is_active(const Json& config, std::string_view name) {
  const auto it = config.find("active_account");
  return it != config.end() && it->is_string() && it->get_ref<const std::string&>() == name;
}

std::string quoted_name(std::string_view name) { return "Account '" + std::string(name) + "'"; }

[[noreturn]] void raise_not_found(std::string_view name) {
  throw AccountNotFoundError(quoted_name(name) + " not found");
}

[[noreturn]] void raise_exists(std::string_view name) {
  throw AccountStoreError(quoted_name(name) + " already exists. Use --yes to overwrite.");
}

// The accounts mapping to change, created when missing; a value of another
// kind is not replaced (that would lose it).
Json& writable_accounts(Json& config) {
  Json& accounts = config["accounts"];
  if (accounts.is_null()) accounts = Json::object();
  if (!accounts.is_object()) {
    throw AccountStoreError("Invalid config file: 'accounts' holds a " + base::py_type_name(accounts) +
                            ", not a mapping");
  }
  return accounts;
}

}  // namespace

AccountStore::AccountStore(std::optional<fs::path> config_file)
    : config_file_(config_file ? std::move(*config_file) : CONFIG_FILE()),
      config_dir_(config_file_.parent_path()),
      lock_file_(config_dir_ / (config_file_.filename().string() + ".lock")) {}

Json AccountStore::load_config() const {
  detail::ensure_private_dir(config_dir_);
  std::optional<detail::ConfigLock> lock;
  try {
    lock.emplace(lock_file_);
  } catch (const base::OSError&) {
    // A folder we may not write to: with no file there is nothing to read,
    // and the migration it would get could not be written anyway.
    std::error_code ec;
    if (!fs::exists(config_file_, ec)) return Json::object();
    throw;
  }
  return load_locked(*this);
}

void AccountStore::save_config_updates(Json& config) const {
  detail::ensure_private_dir(config_dir_);
  mirror_top_level_credentials(config);
  std::optional<detail::ConfigLock> lock;
  try {
    lock.emplace(lock_file_);
  } catch (const base::Exception& error) {
    throw AccountStoreError("Failed to save config file: " + error.message(), std::current_exception());
  }
  detail::write_config_locked(config_file_, config);
}

void AccountStore::update_config(const std::function<bool(Json&)>& change) const {
  detail::ensure_private_dir(config_dir_);
  detail::ConfigLock lock(lock_file_);
  Json config = load_locked(*this);
  if (!change(config)) return;
  mirror_top_level_credentials(config);
  detail::write_config_locked(config_file_, config);
}

void AccountStore::validate_account_name(std::string_view name) const {
  if (name.empty()) throw InvalidAccountNameError("Account name cannot be empty");
  bool valid = name.size() <= 32;
  for (char c : name) {
    valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_');
  }
  if (!valid) {
    throw InvalidAccountNameError("Invalid account name '" + std::string(name) +
                                  "'. Must be 1-32 characters, alphanumeric, dash, or underscore.");
  }
}

Json AccountStore::list_accounts() const {
  const Json config = load_config();
  const Json* accounts = accounts_of(config);
  return accounts ? *accounts : Json::object();
}

std::optional<Json> AccountStore::get_account(std::string_view name) const {
  const Json accounts = list_accounts();
  const auto it = accounts.find(name);
  if (it == accounts.end()) return std::nullopt;
  return *it;
}

std::optional<std::string> AccountStore::get_active_account() const {
  const Json config = load_config();
  const auto it = config.find("active_account");
  if (it == config.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void AccountStore::set_active_account(std::string_view name) const {
  validate_account_name(name);
  update_config([&](Json& config) {
    if (!holds(config, name)) raise_not_found(name);
    config["active_account"] = std::string(name);
    return true;
  });
}

void AccountStore::add_account(std::string_view name, std::string_view api_url, std::string_view api_key,
                               bool overwrite) const {
  validate_account_name(name);
  update_config([&](Json& config) {
    Json& accounts = writable_accounts(config);
    if (accounts.contains(name) && !overwrite) raise_exists(name);
    Json profile = Json::object();
    profile["api_url"] = std::string(api_url);
    profile["api_key"] = std::string(api_key);
    accounts[std::string(name)] = std::move(profile);
    const auto active = config.find("active_account");
    if ((active == config.end() || !base::py_truthy(*active)) && config["accounts"].size() == 1) {
      config["active_account"] = std::string(name);
    }
    return true;
  });
}

void AccountStore::remove_account(std::string_view name) const {
  update_config([&](Json& config) {
    if (!holds(config, name)) raise_not_found(name);
    Json& accounts = config["accounts"];
    if (accounts.size() <= 1) throw AccountStoreError("Cannot remove the last remaining account");
    accounts.erase(std::string(name));
    if (is_active(config, name)) {
      std::string next;
      if (accounts.contains("default")) {
        next = "default";
      } else {
        next = accounts.begin().key();
        for (auto it = accounts.begin(); it != accounts.end(); ++it) next = std::min(next, it.key());
      }
      config["active_account"] = next;
    }
    return true;
  });
}

void AccountStore::rename_account(std::string_view current_name, std::string_view new_name, bool overwrite) const {
  validate_account_name(current_name);
  validate_account_name(new_name);
  if (current_name == new_name) return;
  update_config([&](Json& config) {
    if (!holds(config, current_name)) raise_not_found(current_name);
    Json& accounts = config["accounts"];
    if (accounts.contains(new_name) && !overwrite) raise_exists(new_name);
    Json profile = accounts[std::string(current_name)];
    accounts[std::string(new_name)] = std::move(profile);
    accounts.erase(std::string(current_name));
    if (is_active(config, current_name)) config["active_account"] = std::string(new_name);
    return true;
  });
}

Credentials AccountStore::get_credentials(std::optional<std::string_view> account_name) const {
  const Json config = load_config();
  std::optional<std::string> target;
  if (account_name && !account_name->empty()) {
    target = std::string(*account_name);
  } else if (const auto it = config.find("active_account"); it != config.end()) {
    target = given_text(&*it);
  }
  if (!target) return {};
  const Json* accounts = accounts_of(config);
  if (!accounts) return {};
  const auto it = accounts->find(*target);
  if (it == accounts->end() || !base::py_truthy(*it) || !it->is_object()) return {};
  const auto url = it->find("api_url");
  const auto key = it->find("api_key");
  return {url != it->end() && url->is_string() ? std::optional(url->get<std::string>()) : std::nullopt,
          key != it->end() && key->is_string() ? std::optional(key->get<std::string>()) : std::nullopt};
}

std::shared_ptr<AccountStore> get_account_store() {
  static std::mutex mutex;
  static std::shared_ptr<AccountStore> store;
  const std::lock_guard guard(mutex);
  const fs::path& configured = CONFIG_FILE();
  if (!store || store->config_file() != configured) store = std::make_shared<AccountStore>(configured);
  return store;
}

}  // namespace rovid_uve::cli
