// File mechanics of the account store: the folder, the lock, reading and
// the atomic write. Internal to the store and the plain configuration saver.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/yaml.hpp"

namespace rovid_uve::cli::detail {

// Largest configuration file read; a bigger one is reported as unparsable.
inline constexpr std::size_t kMaxConfigBytes = 16u << 20;

// Creates `dir` and any missing parents, each new folder with mode 0700.
// An existing folder that we own and that others may enter is narrowed to
// 0700, unless it is the home folder or a shared folder with the sticky bit.
// Throws the operating system's error when a folder cannot be made.
void ensure_private_dir(const std::filesystem::path& dir);

// Creates only `dir` (its parent must exist), mode 0700; an existing folder
// is fine.
void make_private_dir(const std::filesystem::path& dir);

// The exclusive lock on the lock file, held while the object lives. The lock
// file is opened (created 0600 when missing, never written) for each lock,
// so two threads of one process exclude each other too. Opening it throws
// the operating system's error; taking the lock throws AccountStoreError
// "Failed to acquire lock on config file: ...".
class ConfigLock {
 public:
  explicit ConfigLock(const std::filesystem::path& lock_file);
  ~ConfigLock();
  ConfigLock(const ConfigLock&) = delete;
  ConfigLock& operator=(const ConfigLock&) = delete;

 private:
  int fd_ = -1;
  bool locked_ = false;
};

// The raw bytes of the file, or nothing when it does not exist. Throws the
// operating system's error when it cannot be read.
std::optional<std::string> read_config_bytes(const std::filesystem::path& file);

// The parsed document: an empty mapping for an empty one (null, false, 0,
// comments only). AccountStoreError "Failed to parse config file: ..." for
// text that does not parse, is too big, or holds no mapping at the top.
base::Json parse_config(const std::optional<std::string>& bytes, const std::filesystem::path& file);

// Writes `config` over `file` atomically; the caller holds the lock. Stale
// temporary files of the same file are removed first. Throws
// AccountStoreError "Failed to save config file: ..." with the file left as
// it was and no temporary file behind.
void write_config_locked(const std::filesystem::path& file, const base::Json& config,
                         const base::YamlDumpOptions& options = {});

// Test seam: called with the temporary file's path once it is written and
// flushed, before the rename.
std::function<void(const std::filesystem::path&)>& before_rename_hook();

// "[Errno 13] Permission denied: '<path>'".
std::string os_error_text(int err, const std::filesystem::path& path);
[[noreturn]] void raise_os_error(int err, const std::filesystem::path& path);

}  // namespace rovid_uve::cli::detail

namespace rovid_uve::cli::detail {

// The version 2 form of a legacy configuration (without the top-level copy
// of the active credentials, which the save adds). Reads "auth.json" in
// `config_dir` when the legacy file lacks a URL or key; touches nothing else.
base::Json migrate_legacy_config(const base::Json& legacy, const std::filesystem::path& config_dir);

// The text when `value` is a non-empty text.
std::optional<std::string> given_text(const base::Json* value);

}  // namespace rovid_uve::cli::detail
