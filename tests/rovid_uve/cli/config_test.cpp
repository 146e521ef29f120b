// The configuration folder and the plain loader and saver.
#include <gtest/gtest.h>

#include <string>

#include "account_test_support.hpp"
#include "base/env.hpp"
#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/config.hpp"

namespace {

using base::Json;
using base::env::ScopedVar;
using rovid_uve::cli::AccountStoreError;
using rovid_uve::cli::load_config;
using rovid_uve::cli::save_config;

struct Harness {
  ScopedVar a{"ZID_TEST", std::nullopt};
  ScopedVar b{"ZID_TEST_HARNESS", std::nullopt};
  ScopedVar c{"GTEST_SHARD_INDEX", std::nullopt};
};

TEST(ConfigPaths, EnvironmentRules) {
  Harness none;
  {
    ScopedVar dir("ZID_CONFIG_DIR", "~/cfg");
    ScopedVar harness("ZID_TEST", "1");
    const auto paths = rovid_uve::cli::detail::compute_config_paths();
    EXPECT_EQ(paths.dir, std::filesystem::path("~/cfg"));  // no expansion
    EXPECT_EQ(paths.file, std::filesystem::path("~/cfg/config.yaml"));
  }
  {
    ScopedVar dir("ZID_CONFIG_DIR", "");
    ScopedVar home("HOME", "/home/someone");
    const auto paths = rovid_uve::cli::detail::compute_config_paths();
    EXPECT_EQ(paths.dir, std::filesystem::path("/home/someone/.zid"));
    EXPECT_FALSE(std::filesystem::exists(paths.dir));
  }
  {
    ScopedVar dir("ZID_CONFIG_DIR", std::nullopt);
    ScopedVar harness("GTEST_SHARD_INDEX", "0");
    const auto first = rovid_uve::cli::detail::compute_config_paths();
    const auto second = rovid_uve::cli::detail::compute_config_paths();
    const std::string name = first.dir.filename().string();
    EXPECT_TRUE(name.starts_with("zid-test-config-" + std::to_string(::getpid()) + "-")) << name;
    EXPECT_EQ(name.size(), std::string("zid-test-config-").size() + std::to_string(::getpid()).size() + 9);
    EXPECT_TRUE(std::filesystem::is_directory(first.dir));
    EXPECT_NE(first.dir, second.dir);
    std::filesystem::remove_all(first.dir);
    std::filesystem::remove_all(second.dir);
  }
}

TEST(PlainConfig, LoadKeepsTheEightKeys) {
  zid_test::ScratchConfig scratch;
  EXPECT_EQ(load_config(), Json::object());
  EXPECT_FALSE(std::filesystem::exists(scratch.dir()));
  scratch.write("timeout: null\nfoo: 1\nversion: 2\ntui: {x: [1]}\nhistory_default_limit: 5\n");
  EXPECT_EQ(load_config(), Json::parse(R"({"version": 2, "tui": {"x": [1]}, "timeout": null, "history_default_limit": 5})"));
  for (const char* text : {"- a\n- b\n", "42\n", "bare text\n", "a: [broken\n", "", "# only\n"}) {
    scratch.write(text);
    EXPECT_EQ(load_config(), Json::object()) << text;
    EXPECT_EQ(scratch.text(), text);
  }
}

TEST(PlainConfig, SaveWritesSortedAsciiThroughTheLockedPath) {
  zid_test::ScratchConfig scratch;
  save_config(Json::object());
  EXPECT_EQ(scratch.text(), "{}\n");
  const Json config = Json::parse(R"({"timeout": 9, "accounts": {"z": {"api_url": "u", "api_key": "Zoë"}, "a": {}},
      "version": 2, "dropped": true})");
  save_config(config);
  const std::string once = scratch.text();
  EXPECT_EQ(once,
            "accounts:\n  a: {}\n  z:\n    api_key: \"Zo\\xEB\"\n    api_url: u\ntimeout: 9\nversion: 2\n");
  save_config(config);
  EXPECT_EQ(scratch.text(), once);
  EXPECT_EQ(scratch.yaml()["accounts"]["z"]["api_key"], "Zoë");
  EXPECT_EQ(zid_test::mode_of(scratch.file()), 0600u);
  EXPECT_EQ(zid_test::mode_of(scratch.dir()), 0700u);
  EXPECT_EQ(zid_test::count_with_prefix(scratch.dir(), "config.yaml.tmp"), 0);
  EXPECT_TRUE(std::filesystem::exists(scratch.dir() / "config.yaml.lock"));
}

TEST(PlainConfig, SaveKeepsKeysItDoesNotKnow) {
  zid_test::ScratchConfig scratch;
  scratch.write("version: 2\nactive_account: a\naccounts: {a: {api_url: u, api_key: k}}\nteam_settings: {x: 1}\n"
                "timeout: 3\n");
  Json config = load_config();
  EXPECT_FALSE(config.contains("team_settings"));
  config.erase("timeout");
  config["api_url"] = "https://set.example";
  save_config(config);
  const Json saved = scratch.yaml();
  EXPECT_EQ(saved["team_settings"], Json::parse(R"({"x": 1})"));
  EXPECT_FALSE(saved.contains("timeout"));  // a known key the caller removed is gone
  EXPECT_EQ(saved["api_url"], "https://set.example");
  EXPECT_EQ(saved["accounts"]["a"]["api_key"], "k");
}

TEST(PlainConfig, SaveRefusesToReplaceAFileItCannotParse) {
  for (const char* text : {"accounts: {a: [broken\n", "- a list\n"}) {
    SCOPED_TRACE(text);
    zid_test::ScratchConfig scratch;
    scratch.write(text);
    Json config = load_config();  // empty, as the loader reads it
    config["timeout"] = 5;
    try {
      save_config(config);
      FAIL() << "saved";
    } catch (const AccountStoreError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with("Failed to save config file: refusing to replace"))
          << error.what();
    }
    EXPECT_EQ(scratch.text(), text);
  }
}

TEST(PlainConfig, SaveNeedsTheParentFolder) {
  zid_test::TempDir dir("zid-plain");
  base::ScopedOverride paths(rovid_uve::cli::config_paths(),
                             rovid_uve::cli::ConfigPaths{dir / "missing" / "cfg", dir / "missing" / "cfg" / "config.yaml"});
  EXPECT_THROW(save_config(Json{{"timeout", 1}}), base::FileNotFoundError);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(PlainConfig, StoreAndPlainSaverShareTheFile) {
  zid_test::ScratchConfig scratch;
  rovid_uve::cli::AccountStore().add_account("prod", "https://p.example", "kp");
  Json plain = load_config();
  plain["history_default_limit"] = 7;
  save_config(plain);
  const rovid_uve::cli::AccountStore store;
  EXPECT_EQ(store.get_active_account(), "prod");
  EXPECT_EQ(store.load_config()["history_default_limit"], 7);
  EXPECT_EQ(store.get_credentials(), (rovid_uve::cli::Credentials{"https://p.example", "kp"}));
}

}  // namespace
