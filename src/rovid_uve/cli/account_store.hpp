// The account store: named account profiles (an API base URL and an API
// key each) in the configuration file, config.yaml.
//
// Layout of the file (version 2):
//
//   version: 2
//   active_account: prod
//   accounts:
//     prod:
//       api_url: https://api.example
//       api_key: k-123
//   api_url: https://api.example    # copy of the active profile, for older
//   api_key: k-123                  # readers; removed when none is active
//   timeout: 30                     # and any other key, kept as it stands
//
// A file without "version" is legacy (a single top-level api_url/api_key,
// possibly completed from auth.json beside it, or unversioned profiles) and
// is migrated to version 2 the first time it is read.
//
// Every read and write takes an exclusive flock on "<file>.lock" beside the
// file, and a change holds it from its load to its save, so changes made by
// several processes at once are never lost. A save writes a private
// temporary file (created exclusively, mode 0600), flushes it to disk,
// renames it over the file and flushes the folder; the folder is created
// 0700 and the file always ends 0600. Temporary files left by a writer that
// was killed are removed by the next save.
//
// The store holds only its paths and caches nothing: every operation reads
// the file afresh.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors.hpp"
#include "base/json.hpp"

namespace rovid_uve::cli {

// Any failure of the store. Stands outside the ZIDError family.
class AccountStoreError : public base::Exception {
 public:
  using base::Exception::Exception;
  std::string_view type_name() const noexcept override { return "AccountStoreError"; }
};

class InvalidAccountNameError : public AccountStoreError {
 public:
  using AccountStoreError::AccountStoreError;
  std::string_view type_name() const noexcept override { return "InvalidAccountNameError"; }
};

class AccountNotFoundError : public AccountStoreError {
 public:
  using AccountStoreError::AccountStoreError;
  std::string_view type_name() const noexcept override { return "AccountNotFoundError"; }
};

inline constexpr int CONFIG_VERSION = 2;
// Account names: 1 to 32 ASCII letters, digits, "-" or "_".
inline constexpr std::string_view ACCOUNT_NAME_PATTERN = "^[a-zA-Z0-9_-]{1,32}$";
inline constexpr bool MIRROR_TOP_LEVEL_CREDS = true;
// Whether the file lock is used; flock is always there on this platform.
// Tests switch it off with base::ScopedOverride.
inline bool LOCKING_SUPPORTED = true;

// (URL, key), each absent when not known.
using Credentials = std::pair<std::optional<std::string>, std::optional<std::string>>;

class AccountStore {
 public:
  // For `config_file`, else CONFIG_FILE. Touches no file.
  explicit AccountStore(std::optional<std::filesystem::path> config_file = std::nullopt);

  const std::filesystem::path& config_file() const noexcept { return config_file_; }
  const std::filesystem::path& config_dir() const noexcept { return config_dir_; }
  const std::filesystem::path& lock_file() const noexcept { return lock_file_; }

  // The whole configuration, migrated (and written back) first when the file
  // is legacy. A missing or empty file reads as an empty legacy file, so the
  // first load writes a version 2 file. AccountStoreError when the file does
  // not parse ("Failed to parse config file: ...") or cannot be locked; the
  // operating system's error when it cannot be opened or read.
  base::Json load_config() const;

  // Writes `config` whole (it must be the complete configuration), after
  // copying the active profile's credentials to its top level: `config`
  // holds that copy afterwards. AccountStoreError "Failed to save config
  // file: ..." on failure, with the file left as it was.
  void save_config_updates(base::Json& config) const;

  // Loads the configuration, runs `change` on it and saves it when `change`
  // returns true, holding the lock from the load to the save. Errors thrown
  // by `change` reach the caller and nothing is saved.
  void update_config(const std::function<bool(base::Json&)>& change) const;

  // InvalidAccountNameError "Account name cannot be empty" or "Invalid
  // account name '<name>'. Must be 1-32 characters, alphanumeric, dash, or
  // underscore."
  void validate_account_name(std::string_view name) const;

  // A copy of the profiles (an empty mapping when there are none).
  base::Json list_accounts() const;
  // The profile stored under `name`, or nothing.
  std::optional<base::Json> get_account(std::string_view name) const;
  // The stored active account name, unchecked, or nothing.
  std::optional<std::string> get_active_account() const;

  // AccountNotFoundError "Account '<name>' not found" when it is not stored.
  void set_active_account(std::string_view name) const;
  // AccountStoreError "Account '<name>' already exists. Use --yes to
  // overwrite." unless `overwrite`. The first account becomes active.
  void add_account(std::string_view name, std::string_view api_url, std::string_view api_key,
                   bool overwrite = false) const;
  // The next active account, when the removed one was active, is "default"
  // when it remains, else the first remaining name in code order.
  // AccountStoreError "Cannot remove the last remaining account".
  void remove_account(std::string_view name) const;
  void rename_account(std::string_view current_name, std::string_view new_name, bool overwrite = false) const;

  // The URL and key of `account_name` (the active account when absent or
  // empty); absent values when there is no such account.
  Credentials get_credentials(std::optional<std::string_view> account_name = std::nullopt) const;

 private:
  std::filesystem::path config_file_;
  std::filesystem::path config_dir_;
  std::filesystem::path lock_file_;
};

// The process-wide store, built anew whenever CONFIG_FILE names another
// file than the current store's.
std::shared_ptr<AccountStore> get_account_store();

}  // namespace rovid_uve::cli
