#include "rovid_uve/cli/config.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "base/env.hpp"
#include "base/fs.hpp"
#include "base/pytext.hpp"
#include "base/yaml.hpp"
#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/account_store_file.hpp"

namespace rovid_uve::cli {
namespace fs = std::filesystem;
using base::Json;

namespace {

constexpr const char* kHarnessVariables[] = {"ZID_TEST", "ZID_TEST_HARNESS", "GTEST_SHARD_INDEX"};

bool under_test_harness() {
  for (const char* name : kHarnessVariables) {
    if (const auto value = base::env::get(name); value && !value->empty()) return true;
  }
  return false;
}

std::string random_hex8() {
  std::random_device device;
  const unsigned value = device();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = kDigits[(value >> (28 - 4 * i)) & 0xf];
  return out;
}

fs::path& harness_dir() {
  static fs::path dir;
  return dir;
}

void remove_harness_dir() {
  std::error_code ec;
  if (!harness_dir().empty()) fs::remove_all(harness_dir(), ec);
}

bool is_plain_key(std::string_view key) {
  return std::find(kPlainConfigKeys.begin(), kPlainConfigKeys.end(), key) != kPlainConfigKeys.end();
}

bool is_store_key(std::string_view key) {
  return std::find(kStoreConfigKeys.begin(), kStoreConfigKeys.end(), key) != kStoreConfigKeys.end();
}

// A copy with the keys of every mapping, at every level, in code order.
Json sorted_copy(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(sorted_copy(item));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<std::string> keys;
  for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  Json out = Json::object();
  for (const auto& key : keys) out[key] = sorted_copy(value.at(key));
  return out;
}

}  // namespace

namespace detail {

ConfigPaths compute_config_paths() {
  fs::path dir;
  if (const auto given = base::env::get("ZID_CONFIG_DIR"); given && !given->empty()) {
    dir = fs::path(*given);
  } else if (under_test_harness()) {
    dir = fs::temp_directory_path() /
          ("zid-test-config-" + std::to_string(::getpid()) + "-" + random_hex8());
    ensure_private_dir(dir);
  } else {
    dir = base::fs::expand_user("~") / ".zid";
  }
  return {dir, dir / "config.yaml"};
}

}  // namespace detail

ConfigPaths& config_paths() {
  static ConfigPaths paths = [] {
    ConfigPaths computed = detail::compute_config_paths();
    const auto given = base::env::get("ZID_CONFIG_DIR");
    if ((!given || given->empty()) && under_test_harness()) {
      harness_dir() = computed.dir;
      std::atexit(remove_harness_dir);
    }
    return computed;
  }();
  return paths;
}

Json sanitize_config(const Json& data) {
  Json out = Json::object();
  if (!data.is_object()) return out;
  for (const auto& keys : {kStoreConfigKeys, kPlainConfigKeys}) {
    for (std::string_view key : keys) {
      if (const auto it = data.find(key); it != data.end()) out[std::string(key)] = *it;
    }
  }
  return out;
}

Json load_config() {
  const fs::path file = CONFIG_FILE();
  const std::optional<std::string> bytes = detail::read_config_bytes(file);
  if (!bytes) return Json::object();
  base::pytext::check_utf8(*bytes);  // text that cannot be decoded is a read failure
  Json parsed;
  try {
    parsed = detail::parse_config(bytes, file);
  } catch (const AccountStoreError&) {
    return Json::object();
  }
  return sanitize_config(parsed);
}

void save_config(const Json& config) {
  const fs::path file = CONFIG_FILE();
  detail::make_private_dir(CONFIG_DIR());
  Json out = sanitize_config(config);
  const AccountStore store(file);
  detail::ConfigLock lock(store.lock_file());
  Json on_disk;
  try {
    on_disk = detail::parse_config(detail::read_config_bytes(file), file);
  } catch (const AccountStoreError& error) {
    throw AccountStoreError("Failed to save config file: refusing to replace a file that could not be read back (" +
                                error.message() + ")",
                            std::current_exception());
  } catch (const base::Exception& error) {
    throw AccountStoreError("Failed to save config file: " + error.message(), std::current_exception());
  }
  // Keys this saver does not know belong to someone else: they stay.
  for (auto it = on_disk.begin(); it != on_disk.end(); ++it) {
    if (!is_plain_key(it.key()) && !is_store_key(it.key())) out[it.key()] = it.value();
  }
  detail::write_config_locked(file, sorted_copy(out), {.ascii_only = true});
}

}  // namespace rovid_uve::cli
