// Where the command line keeps its configuration, and the plain loader and
// saver of that file.
//
// CONFIG_DIR is fixed on first use: ZID_CONFIG_DIR when set and not empty
// (used as given: no "~" expansion, a relative path stays relative); else,
// under a test harness (ZID_TEST, ZID_TEST_HARNESS or GTEST_SHARD_INDEX set
// and not empty), a fresh folder "zid-test-config-<pid>-<8 hex digits>" in
// the system's temporary folder, created at once and removed when the
// process ends; else ".zid" in the home folder. CONFIG_FILE is
// CONFIG_DIR/config.yaml.
//
// The plain loader and saver see only eight top-level keys: the account
// store's own (version, active_account, accounts, tui), kept whole, and the
// plain settings (api_url, api_key, timeout, history_default_limit).
//
//   Json config = load_config();       // {} when missing or unparsable
//   config["timeout"] = 60;
//   save_config(config);
//
// The saver writes through the account store's locked, atomic save (an
// exclusive lock on config.yaml.lock, a private temporary file renamed over
// the file, mode 0600), keeps the top-level keys it does not know that the
// file already holds, and refuses to write over a file it cannot parse, so a
// broken file is never silently replaced by one without its accounts. Keys
// are sorted at every level and text outside ASCII is escaped.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "base/json.hpp"

namespace rovid_uve::cli {

struct ConfigPaths {
  std::filesystem::path dir;
  std::filesystem::path file;
  bool operator==(const ConfigPaths&) const = default;
};

// The process's configuration paths, computed on first call. Tests replace
// them for a scope with base::ScopedOverride.
ConfigPaths& config_paths();

inline const std::filesystem::path& CONFIG_DIR() { return config_paths().dir; }
inline const std::filesystem::path& CONFIG_FILE() { return config_paths().file; }

// The top-level keys the plain loader and saver keep.
inline constexpr std::array<std::string_view, 4> kPlainConfigKeys = {"api_url", "api_key", "timeout",
                                                                     "history_default_limit"};
inline constexpr std::array<std::string_view, 4> kStoreConfigKeys = {"version", "active_account", "accounts",
                                                                     "tui"};

// The eight keys, copied; everything else dropped. Null or an empty input
// gives an empty mapping.
base::Json sanitize_config(const base::Json& data);

// The configuration restricted to the eight keys; an empty mapping when the
// file is missing, does not parse or holds no mapping. Failing to open or
// read an existing file throws the operating system's error.
base::Json load_config();

// Replaces the file with `config` restricted to the eight keys (plus the
// unknown keys the file holds). Creates CONFIG_DIR (that folder only, mode
// 0700) when missing. Throws AccountStoreError when the file on disk does
// not parse or the save fails, and the operating system's error when the
// folder cannot be created.
void save_config(const base::Json& config);

namespace detail {
// The paths as the rules above give them for the current environment;
// creates the per-process folder of a test harness.
ConfigPaths compute_config_paths();
}  // namespace detail

}  // namespace rovid_uve::cli
