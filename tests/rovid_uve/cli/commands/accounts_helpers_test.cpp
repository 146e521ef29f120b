// The account commands' shared routines: the display form of the
// configuration path, the JSON payload of one account and the lines of the
// show panel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/env.hpp"
#include "rovid_uve/cli/account_test_support.hpp"
#include "rovid_uve/cli/cli_test_support.hpp"
#include "rovid_uve/cli/commands/accounts.hpp"
#include "rovid_uve/cli/main.hpp"
#include "support/golden.hpp"
#include "rovid_uve/cli/commands/detail/accounts_internal.hpp"
#include "support/temp_dir.hpp"

namespace rovid_uve::cli::commands::accounts::detail {
namespace {

namespace fs = std::filesystem;
using base::Json;

// Runs in a scratch home folder, with the working folder inside it.
class ConfigPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "home" / "sub");
    saved_cwd_ = fs::current_path();
    fs::current_path(dir_.path() / "home" / "sub");
  }
  void TearDown() override { fs::current_path(saved_cwd_); }

  fs::path home() const { return dir_.path() / "home"; }
  fs::path root() const { return dir_.path(); }

 private:
  zid_test::TempDir dir_{"zid-config-path"};
  fs::path saved_cwd_;
};

TEST_F(ConfigPathTest, PathsUnderTheHomeFolderAreShownFromTilde) {
  base::env::ScopedVar home_var("HOME", home().string());
  struct Case {
    std::string given;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {(home() / ".zid" / "config.yaml").string(), "~/.zid/config.yaml"},
      {"~/.zid/config.yaml", "~/.zid/config.yaml"},
      {"~", "~/."},
      {home().string(), "~/."},
      {"config.yaml", "~/sub/config.yaml"},
      {(root() / "elsewhere.yaml").string(), (root() / "elsewhere.yaml").string()},
      {"/etc/../etc/zid.yaml", "/etc/../etc/zid.yaml"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_config_path(c.given), c.shown) << c.given;
}

TEST_F(ConfigPathTest, ARelativePathOutsideHomeStaysAsGiven) {
  base::env::ScopedVar home_var("HOME", (root() / "other-home").string());
  EXPECT_EQ(format_config_path("config.yaml"), "config.yaml");
}

TEST_F(ConfigPathTest, AHomeReachedThroughALinkShowsTheFullPath) {
  fs::create_symlink(home(), root() / "link-home");
  base::env::ScopedVar home_var("HOME", (root() / "link-home").string());
  EXPECT_EQ(format_config_path("~/.zid/config.yaml"), (root() / "link-home" / ".zid" / "config.yaml").string());
}

TEST(AccountPayloadTest, MetadataWithValuesFollowsTheFiveFields) {
  const Json empty_meta = {{"notes", nullptr}, {"last_used_at", ""}, {"last_validated_at", nullptr}, {"created_with", ""}};
  const Json plain = build_account_json_payload("prod", "https://p", "sk-***", "/c.yaml", true, empty_meta);
  EXPECT_EQ(base::dumps(plain),
            R"({"name": "prod", "api_url": "https://p", "api_key_masked": "sk-***", "config_path": "/c.yaml", )"
            R"("active": true})");
  const Json meta = {{"notes", "n"}, {"last_used_at", false}, {"last_validated_at", 0}, {"created_with", nullptr}};
  const Json full = build_account_json_payload("prod", "https://p", "", "/c.yaml", false, meta);
  EXPECT_EQ(base::dumps(full),
            R"({"name": "prod", "api_url": "https://p", "api_key_masked": "", "config_path": "/c.yaml", )"
            R"("active": false, "notes": "n", "last_used_at": false, "last_validated_at": 0})");
}

TEST(AccountDisplayLinesTest, FourFixedLinesThenTheTruthyMetadataInLabelOrder) {
  const Json meta = {{"notes", ""}, {"last_used_at", 0}, {"last_validated_at", false}, {"created_with", nullptr}};
  const auto four = build_account_display_lines("dev", "", "", "~/c.yaml", false, meta);
  const std::string label = "[bold #7FA089]";
  EXPECT_EQ(four, (std::vector<std::string>{label + "Name[/]: dev", label + "API URL[/]: not set",
                                            label + "Key[/]: not set", label + "Config[/]: ~/c.yaml"}));
  const Json rich = {{"created_with", "cli"}, {"notes", "[x]"}, {"last_used_at", 3}, {"last_validated_at", true}};
  const auto lines = build_account_display_lines("prod", "https://p", "sk-***", "~/c.yaml", true, rich);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], label + "Name[/]: prod (active)");
  EXPECT_EQ(lines[4], label + "Notes[/]: \\[x]");
  EXPECT_EQ(lines[5], label + "Last used[/]: 3");
  EXPECT_EQ(lines[6], label + "Last validated[/]: True");
  EXPECT_EQ(lines[7], label + "Created with[/]: cli");
}

TEST(PreserveExistingValuesTest, BlanksTakeTheStoredValues) {
  EXPECT_EQ(preserve_existing_values("", "", "u", "k"), (UrlAndKey{"u", "k"}));
  EXPECT_EQ(preserve_existing_values("n", "", "u", "k"), (UrlAndKey{"n", "k"}));
  EXPECT_EQ(preserve_existing_values("", "", "", ""), (UrlAndKey{"", ""}));
}

TEST(AccountsHelpTest, EveryAccountCommandHasItsGoldenHelp) {
  zid_test::ScopedLaunchSlots slots;
  const auto& group = *accounts_group();
  std::vector<std::string> names;
  for (const auto& command : group.subcommands) {
    names.push_back(command->name);
    const auto help = zid_test::run_cli(root_command(), {"--no-tty", "accounts", command->name, "--help"});
    EXPECT_EQ(help.status, 0);
    zid_test::expect_golden("cli/help/zid_accounts_" + command->name + ".txt", help.out);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"list", "show", "add", "edit", "use", "rename", "remove"}));
}

TEST(AccountsListTest, InsideThePaletteTheEmptyStoreHintNamesLogin) {
  zid_test::ScopedLaunchSlots slots;
  zid_test::ScratchConfig scratch;
  for (const bool palette : {false, true}) {
    auto io = zid_test::test_io();
    console::ScopedIO scoped(io);
    auto obj = std::make_shared<ContextObject>();
    if (palette) obj->set("_slash_session", true);
    const auto outcome = zid_test::run_cli(root_command(), {"--no-tty", "accounts", "list"}, obj, io);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, std::string("No accounts found.\nRun ") + (palette ? "/login" : "zid accounts add") +
                               " to add an account.\n");
  }
}

}  // namespace
}  // namespace rovid_uve::cli::commands::accounts::detail
