// Loading the configuration file: legacy layouts and auth.json migrate to
// version 2 once, versioned files are returned as they stand.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "account_test_support.hpp"
#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/account_store_file.hpp"

namespace {

using base::Json;
using rovid_uve::cli::AccountStore;
using rovid_uve::cli::AccountStoreError;

struct MigrationCase {
  const char* label;
  std::optional<std::string> config;     // nothing: no file
  std::optional<std::string> auth_json;  // nothing: no auth.json
  const char* expected;                  // the file afterwards, as YAML
};

const MigrationCase kMigrations[] = {
    {"no file", std::nullopt, std::nullopt, "version: 2\naccounts: {}\n"},
    {"no file, auth.json", std::nullopt, R"({"api_url": " https://a.example ", "api_key": "k1\n", "x": 1})",
     "version: 2\nactive_account: default\naccounts:\n  default:\n    api_url: https://a.example\n"
     "    api_key: k1\napi_url: https://a.example\napi_key: k1\n"},
    {"empty file", "", std::nullopt, "version: 2\naccounts: {}\n"},
    {"comments only", "# nothing here\n", std::nullopt, "version: 2\naccounts: {}\n"},
    {"null", "null\n", std::nullopt, "version: 2\naccounts: {}\n"},
    {"false", "false\n", std::nullopt, "version: 2\naccounts: {}\n"},
    {"zero", "0\n", std::nullopt, "version: 2\naccounts: {}\n"},
    {"single profile", "api_url: ' https://b.example'\napi_key: kb \nactive_account: other\ntimeout: 12\n"
                       "history_default_limit: null\ntui: {theme: {mode: dark}}\nextra: 1\naccounts: {}\n",
     std::nullopt,
     "version: 2\nactive_account: default\naccounts:\n  default:\n    api_url: https://b.example\n"
     "    api_key: kb\ntimeout: 12\nhistory_default_limit: null\napi_url: https://b.example\napi_key: kb\n"},
    {"key from auth.json", "api_url: https://c.example\n", R"({"api_key": "kc", "api_url": "https://ignored"})",
     "version: 2\nactive_account: default\naccounts:\n  default:\n    api_url: https://c.example\n"
     "    api_key: kc\napi_url: https://c.example\napi_key: kc\n"},
    {"empty url from auth.json", "api_url: ''\napi_key: kd\n", R"({"api_url": "https://d.example"})",
     "version: 2\nactive_account: default\naccounts:\n  default:\n    api_url: https://d.example\n"
     "    api_key: kd\napi_url: https://d.example\napi_key: kd\n"},
    {"blank url is kept, then trims away", "api_url: '   '\napi_key: ke\n", R"({"api_url": "https://e.example"})",
     "version: 2\naccounts: {}\n"},
    {"blank key from auth.json", "api_url: https://f.example\n", R"({"api_key": "   "})",
     "version: 2\naccounts: {}\n"},
    {"auth.json not JSON", "api_url: https://g.example\n", "{not json", "version: 2\naccounts: {}\n"},
    {"auth.json not an object", "api_url: https://g.example\n", "[1, 2]", "version: 2\naccounts: {}\n"},
    {"profiles, active kept", "accounts:\n  b: {api_url: ub, api_key: kb}\n  a: {api_url: ua, api_key: ka}\n"
                              "active_account: b\napi_url: top\n",
     R"({"api_url": "x", "api_key": "y"})",
     "version: 2\nactive_account: b\naccounts:\n  b:\n    api_url: ub\n    api_key: kb\n  a:\n    api_url: ua\n"
     "    api_key: ka\napi_url: ub\napi_key: kb\n"},
    {"profiles, default preferred", "accounts:\n  zed: {api_url: uz}\n  default: {api_url: ud, api_key: kd}\n"
                                    "active_account: gone\n",
     std::nullopt,
     "version: 2\nactive_account: default\naccounts:\n  zed:\n    api_url: uz\n  default:\n    api_url: ud\n"
     "    api_key: kd\napi_url: ud\napi_key: kd\n"},
    {"profiles copied as found, first in code order",
     "accounts:\n  beta: {api_url: ub, api_key: kb, notes: keep}\n  'bad name!': {api_url: ux, api_key: kx}\n"
     "  Alpha: {api_url: uA, api_key: kA}\ntimeout: 5\n",
     std::nullopt,
     "version: 2\nactive_account: Alpha\naccounts:\n  beta:\n    api_url: ub\n    api_key: kb\n    notes: keep\n"
     "  bad name!:\n    api_url: ux\n    api_key: kx\n  Alpha:\n    api_url: uA\n    api_key: kA\ntimeout: 5\n"
     "api_url: uA\napi_key: kA\n"},
};

TEST(AccountStoreMigration, LegacyLayoutsMigrateToVersionTwo) {
  for (const auto& c : kMigrations) {
    SCOPED_TRACE(c.label);
    zid_test::ScratchConfig scratch;
    if (c.config) scratch.write(*c.config);
    if (c.auth_json) zid_test::ScratchConfig::write(scratch.dir() / "auth.json", *c.auth_json);
    const std::string auth_before = c.auth_json ? base::fs::read_file(scratch.dir() / "auth.json") : "";

    const Json loaded = AccountStore().load_config();

    EXPECT_EQ(scratch.text(), c.expected);
    EXPECT_EQ(loaded, base::yaml_loads(c.expected));
    EXPECT_EQ(zid_test::mode_of(scratch.file()), 0600u);
    EXPECT_TRUE(std::filesystem::exists(scratch.dir() / "config.yaml.lock"));
    if (c.auth_json) {
      EXPECT_EQ(base::fs::read_file(scratch.dir() / "auth.json"), auth_before);
    }
    // A second load finds a versioned file and leaves it alone.
    const std::string once = scratch.text();
    EXPECT_EQ(AccountStore().load_config(), loaded);
    EXPECT_EQ(scratch.text(), once);
  }
}

TEST(AccountStoreMigration, VersionedFilesAreNeverRewrittenByLoading) {
  for (const char* text : {"version: 1\napi_url: u\ntui: {a: 1}\nother: [1, 2]\n", "version: 3\n",
                           "version: null\naccounts:\n  x: {api_url: u, api_key: k}\n"}) {
    SCOPED_TRACE(text);
    zid_test::ScratchConfig scratch;
    scratch.write(text);
    EXPECT_EQ(AccountStore().load_config(), base::yaml_loads(text));
    EXPECT_EQ(scratch.text(), text);
  }
}

TEST(AccountStoreMigration, FreshLoadCreatesAPrivateFolder) {
  zid_test::ScratchConfig scratch;
  AccountStore().load_config();
  EXPECT_EQ(zid_test::mode_of(scratch.dir()), 0700u);
  EXPECT_EQ(zid_test::mode_of(scratch.file()), 0600u);
  EXPECT_EQ(zid_test::mode_of(scratch.dir() / "config.yaml.lock"), 0600u);
}

TEST(AccountStoreMigration, UnparsableFileIsAnErrorAndStaysAsItIs) {
  for (const char* text : {"accounts: [unclosed\n", "a: 1\na: [\n", "- just\n- a list\n", "plain text\n",
                           "when: !!timestamp 2023-02-30\n"}) {
    SCOPED_TRACE(text);
    zid_test::ScratchConfig scratch;
    scratch.write(text);
    try {
      AccountStore().load_config();
      FAIL() << "no error";
    } catch (const AccountStoreError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with("Failed to parse config file: ")) << error.what();
    }
    EXPECT_EQ(scratch.text(), text);
    // No lock is left held: a save can take it.
    Json config = {{"version", 2}};
    AccountStore().save_config_updates(config);
    EXPECT_EQ(scratch.text(), "version: 2\n");
  }
}

TEST(AccountStoreMigration, FailedWriteBackReturnsTheLegacyContent) {
  zid_test::ScratchConfig scratch;
  const std::string legacy = "api_url: https://h.example\napi_key: kh\n";
  scratch.write(legacy);
  {
    base::ScopedOverride hook(rovid_uve::cli::detail::before_rename_hook(),
                              std::function<void(const std::filesystem::path&)>(
                                  [](const std::filesystem::path&) { throw base::OSError("no room"); }));
    EXPECT_EQ(AccountStore().load_config(), base::yaml_loads(legacy));
  }
  EXPECT_EQ(scratch.text(), legacy);
  EXPECT_EQ(zid_test::count_with_prefix(scratch.dir(), "config.yaml.tmp"), 0);
  EXPECT_EQ(AccountStore().load_config()["version"], 2);  // the next load migrates
}

TEST(AccountStoreMigration, CustomPathKeepsItsLockAndAuthFileBesideIt) {
  zid_test::TempDir dir("zid-custom");
  zid_test::ScratchConfig::write(dir / "auth.json", R"({"api_url": "https://c.example", "api_key": "kc"})");
  const AccountStore store(dir / "profiles.yml");
  EXPECT_EQ(store.lock_file(), dir / "profiles.yml.lock");
  EXPECT_EQ(store.config_dir(), dir.path());
  EXPECT_EQ(store.load_config()["active_account"], "default");
  EXPECT_TRUE(std::filesystem::exists(dir / "profiles.yml.lock"));
}

}  // namespace
