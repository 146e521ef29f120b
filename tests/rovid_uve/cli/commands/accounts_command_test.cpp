// `zid accounts`: the real program run against a scratch configuration
// folder, its key piped in or typed on a pseudo-terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "rovid_uve/cli/account_test_support.hpp"
#include "rovid_uve/cli/commands/accounts_test_support.hpp"
#include "base/yaml.hpp"
#include "support/loopback_server.hpp"

namespace {

using base::Json;
using ::testing::HasSubstr;
using ::testing::Not;
using zid_test::AccountsCli;
using zid_test::envelope;
using zid_test::LoopbackServer;
using zid_test::Reply;

constexpr const char* kSecret = "sk-live-abcdef1234567890";
constexpr const char* kTwoAccounts =
    "version: 2\n"
    "active_account: prod\n"
    "accounts:\n"
    "  prod:\n"
    "    api_url: https://prod.example\n"
    "    api_key: sk-prod-0123456789\n"
    "  dev:\n"
    "    api_url: https://dev.example\n"
    "    api_key: sk-dev-9876543210\n";

class AccountsCommand : public AccountsCli {};

TEST_F(AccountsCommand, AddWithPipedKeyThenListShowsItMaskedOnly) {
  const auto added = zid({"accounts", "add", "prod", "--url", "https://api.example", "--key"},
                         std::string("  ") + kSecret + "\n");
  ASSERT_EQ(added.status, 0) << added.out << added.err;
  EXPECT_EQ(added.out,
            "✅ Account 'prod' saved successfully\n\n"
            "Active account: prod · https://api.example · sk-l************7890\n");
  EXPECT_EQ(added.err, "");
  const Json stored = config();
  EXPECT_EQ(stored["accounts"]["prod"], Json({{"api_url", "https://api.example"}, {"api_key", kSecret}}));
  EXPECT_EQ(stored["active_account"], "prod");
  EXPECT_EQ(zid_test::mode_of(config_file()), 0600u);

  const auto listed = zid({"accounts", "list"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("🔧 ZID Accounts"));
  EXPECT_THAT(listed.out, HasSubstr("sk-l************7890"));
  EXPECT_THAT(listed.out, HasSubstr("● active"));
  EXPECT_THAT(listed.out, HasSubstr("\nActive account: prod\n"));
  EXPECT_THAT(listed.out, HasSubstr("\n💡 Tip: To update an account's URL or key, use: zid accounts edit <name>\n"));

  const auto json = zid({"accounts", "list", "--json"});
  ASSERT_EQ(json.status, 0);
  EXPECT_EQ(json.out,
            "[\n  {\n    \"name\": \"prod\",\n    \"api_url\": \"https://api.example\",\n"
            "    \"has_key\": true,\n    \"active\": true\n  }\n]\n");
  for (const auto* out : {&added.out, &listed.out, &json.out}) EXPECT_THAT(*out, Not(HasSubstr(kSecret)));
}

TEST_F(AccountsCommand, TheKeyOptionTakesAValueStdinOrAPromptAnswer) {
  struct Case {
    std::vector<std::string> key_args;
    std::string input;
    std::string stored_key;
  };
  const std::vector<Case> cases = {
      {{"--key", "k-explicit"}, "", "k-explicit"},
      {{"--key=k-equals"}, "", "k-equals"},
      {{"--key", "-"}, "k-dash\n", "k-dash"},
      {{"--key"}, "\tk-bare  \n\n", "k-bare"},
      {{"--key", ""}, "k typed at the prompt\n", "k typed at the prompt"},
      {{}, "k-no-key-option\n", "k-no-key-option"},
      {{"--key"}, "line one\nline two\n", "line one\nline two"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "acct" + std::to_string(n++);
    std::vector<std::string> args = {"accounts", "add", name, "--url", "https://u.example"};
    args.insert(args.end(), c.key_args.begin(), c.key_args.end());
    const auto done = zid(args, c.input);
    ASSERT_EQ(done.status, 0) << name << ": " << done.out << done.err;
    EXPECT_EQ(config()["accounts"][name]["api_key"], c.stored_key) << name;
    EXPECT_THAT(done.out, Not(HasSubstr(c.stored_key))) << name;
  }
}

TEST_F(AccountsCommand, CollectionRefusalsPrintOneMessageAndSaveNothing) {
  write_config(
      "version: 2\nactive_account: prod\naccounts:\n"
      "  prod:\n    api_url: https://prod.example\n    api_key: sk-prod-0123456789\n"
      "  nourl:\n    api_key: sk-nourl-0123456789\n");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"add", "new", "--key", "abc"},
       "",
       "Error: --key requires --url for new accounts. Run without --key for prompts or pass both flags for "
       "non-interactive setup."},
      {{"add", "new", "--key"},
       "k\n",
       "Error: --key requires --url. Provide --url with --key <value|-> for non-interactive use or omit --key to "
       "be prompted."},
      {{"edit", "nourl", "--key", "abc"},
       "",
       "Error: Account 'nourl' is missing an API URL. Provide --url to set it when rotating the key."},
      {{"edit", "nourl", "--key"}, "k\n", "Error: Account 'nourl' is missing an API URL. Provide --url to set it."},
      {{"add", "nourl", "--yes", "--key", "-"},
       "k\n",
       "Error: Account 'nourl' is missing an API URL. Provide --url to set it."},
      {{"add", "new", "--url", "https://n.example", "--key"}, " \n\t\n", "Error: Both API URL and API key are required."},
      {{"add", "new", "--url", "https://n.example"},
       "\n",
       "\nZID API Key:\n> \nError: Both API URL and API key are required."},
      {{"add", "prod", "--url", "https://x.example", "--key", "k"},
       "",
       "Account 'prod' already exists. Use --yes to overwrite."},
      {{"add", "bad name", "--url", "https://x.example", "--key", "k"},
       "",
       "Error: Invalid account name 'bad name'. Must be 1-32 characters, alphanumeric, dash, or underscore."},
      {{"add", "", "--url", "https://x.example", "--key", "k"}, "", "Error: Account name cannot be empty"},
  };
  const std::string before = config_text();
  for (const auto& c : cases) {
    std::vector<std::string> args = {"accounts"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto done = zid(args, c.input);
    EXPECT_EQ(done.status, 1) << c.message;
    EXPECT_EQ(done.out, c.message + "\n") << c.args[1];
    EXPECT_EQ(done.err, "Aborted!\n") << c.message;
    EXPECT_EQ(config_text(), before) << c.message;
  }
}

TEST_F(AccountsCommand, EditKeepsStoredValuesAndDropsOtherFields) {
  write_config(
      "version: 2\nactive_account: prod\naccounts:\n  prod:\n    api_url: https://prod.example\n"
      "    api_key: sk-prod-0123456789\n    notes: staging twin\n    last_used_at: 2024-01-31\n");
  // A key piped in without --url keeps the stored URL.
  auto done = zid({"accounts", "edit", "prod", "--key"}, "sk-rotated-0000\n");
  ASSERT_EQ(done.status, 0) << done.out;
  EXPECT_THAT(done.out, HasSubstr("✅ Account 'prod' updated successfully\n"));
  EXPECT_EQ(config()["accounts"]["prod"], Json({{"api_url", "https://prod.example"}, {"api_key", "sk-rotated-0000"}}));
  // A new URL with a blank answer at the hidden prompt keeps the stored key.
  done = zid({"accounts", "edit", "prod", "--url", " https://moved.example "}, "\n");
  ASSERT_EQ(done.status, 0) << done.out;
  EXPECT_THAT(done.out, HasSubstr("\nZID API Key:\n> \n"));
  EXPECT_EQ(config()["accounts"]["prod"],
            Json({{"api_url", " https://moved.example "}, {"api_key", "sk-rotated-0000"}}));
  // Prompts answered blank keep both; the current values show, the key masked.
  done = zid({"accounts", "edit", "prod"}, "\n\n");
  ASSERT_EQ(done.status, 0) << done.out;
  std::string rule;
  for (int i = 0; i < 50; ++i) rule += "─";
  EXPECT_THAT(done.out, HasSubstr("(Leave blank to keep current values)\n" + rule + "\n"));
  EXPECT_THAT(done.out, HasSubstr("ZID API URL (current:  https://moved.example ):\n> "));
  EXPECT_THAT(done.out, HasSubstr("ZID API Key (current: sk-r*******0000):\n> "));
  EXPECT_THAT(done.out, Not(HasSubstr("sk-rotated-0000")));
  EXPECT_EQ(config()["accounts"]["prod"]["api_key"], "sk-rotated-0000");
}

TEST_F(AccountsCommand, EditOfAMissingProfileNamesTheAddCommand) {
  write_config(kTwoAccounts);
  const std::string before = config_text();
  const auto done = zid({"accounts", "edit", "Prod", "--url", "https://x.example", "--key", "k"});
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.out, "Error: Account 'Prod' not found.\nUse zid accounts add Prod to create a new account.\n");
  EXPECT_EQ(config_text(), before);
}

TEST_F(AccountsCommand, InteractiveAddOfANewProfileTakesThePlaceholderForABlankUrl) {
  auto done = zid({"accounts", "add", "first"}, "\nsk-first-12345678\n");
  ASSERT_EQ(done.status, 0) << done.out;
  EXPECT_THAT(done.out, ::testing::StartsWith(">_ "));
  EXPECT_THAT(done.out, HasSubstr(" (ZID CLI)\n"));
  EXPECT_THAT(done.out, HasSubstr(" ZID Account Configuration "));
  EXPECT_LT(done.out.find("ZID Account Configuration"), done.out.find("Enter your ZID configuration:\n"));
  EXPECT_THAT(done.out, Not(HasSubstr("Leave blank")));
  EXPECT_THAT(done.out, HasSubstr("\nZID API URL :\n> "));
  EXPECT_THAT(done.out, HasSubstr("\nZID API Key :\n> "));
  EXPECT_EQ(config()["accounts"]["first"]["api_url"], "https://your-zid-instance.example.com");
  // A blank key for a new profile is refused.
  done = zid({"accounts", "add", "second"}, "https://s.example\n\n");
  EXPECT_EQ(done.status, 1);
  EXPECT_THAT(done.out, HasSubstr("Error: Both API URL and API key are required.\n"));
  EXPECT_FALSE(config()["accounts"].contains("second"));
}

TEST_F(AccountsCommand, ListOrdersTheTableByNameAndTheJsonAsStored) {
  write_config(
      "version: 2\nactive_account: ghost\naccounts:\n"
      "  prod:\n    api_url: https://prod.example\n    api_key: sk-prod-0123456789\n"
      "  Dev:\n    api_url: https://dev.example\n"
      "  alpha:\n    api_key: sk-alpha-0123456789\n");
  const auto json = zid({"accounts", "list", "--json"});
  ASSERT_EQ(json.status, 0);
  const Json records = base::loads(json.out);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], Json({{"name", "prod"}, {"api_url", "https://prod.example"}, {"has_key", true}, {"active", false}}));
  EXPECT_EQ(records[1], Json({{"name", "Dev"}, {"api_url", "https://dev.example"}, {"has_key", false}, {"active", false}}));
  EXPECT_EQ(records[2], Json({{"name", "alpha"}, {"api_url", ""}, {"has_key", true}, {"active", false}}));

  const auto table = zid({"accounts", "list"});
  ASSERT_EQ(table.status, 0);
  const auto dev = table.out.find("\nDev "), alpha = table.out.find("\nalpha "), prod = table.out.find("\nprod ");
  ASSERT_NE(dev, std::string::npos);
  EXPECT_LT(dev, alpha);
  EXPECT_LT(alpha, prod);
  EXPECT_THAT(table.out, Not(HasSubstr("● active")));
  EXPECT_THAT(table.out, HasSubstr("\nActive account: ghost\n\n💡 Tip:"));
}

TEST_F(AccountsCommand, AnEmptyStoreListsNothingAndPointsToAdd) {
  const auto table = zid({"accounts", "list"});
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.out, "No accounts found.\nRun zid accounts add to add an account.\n");
  const auto json = zid({"accounts", "list", "--json"});
  EXPECT_EQ(json.out, "[]\n");
  write_config("version: 2\naccounts:\n  solo:\n    api_url: https://s.example\n    api_key: k-solo-1234\n");
  EXPECT_THAT(zid({"accounts", "list"}).out, Not(HasSubstr("Active account")));
}

TEST_F(AccountsCommand, ABrokenConfigFileIsReportedByEveryCommand) {
  write_config("accounts: [unclosed\n");
  const std::string before = config_text();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list"}, {"list", "--json"}, {"show", "x"}, {"remove", "x"}, {"rename", "a", "b"},
        {"edit", "x"}, {"add", "x", "--url", "u", "--key", "k"}}) {
    std::vector<std::string> full = {"accounts"};
    full.insert(full.end(), args.begin(), args.end());
    const auto done = zid(full);
    EXPECT_EQ(done.status, 1) << args[0];
    EXPECT_THAT(done.out, ::testing::StartsWith("Error: Failed to parse config file: ")) << args[0];
    EXPECT_EQ(config_text(), before);
  }
}

TEST_F(AccountsCommand, ShowPrintsOneMaskedProfile) {
  write_config(
      "version: 2\nactive_account: prod\naccounts:\n"
      "  prod:\n    created_with: cli\n    api_url: https://prod.example\n    api_key: sk-prod-0123456789\n"
      "    notes: '[red]main[/red]'\n    last_validated_at: ''\n    last_used_at: 2024-01-31\n"
      "  nokey:\n    api_url: https://nokey.example\n");
  const auto shown = zid({"accounts", "show", "prod"});
  ASSERT_EQ(shown.status, 0) << shown.out;
  std::vector<std::string> expected = {"Name: prod (active)", "API URL: https://prod.example", "Key: sk-p**********6789",
                                       "Config: ~/cfg/config.yaml", "Notes: [red]main[/red]",
                                       "Last used: 2024-01-31", "Created with: cli"};
  std::size_t at = 0;
  for (const auto& line : expected) {
    const auto found = shown.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << shown.out;
    at = found + line.size();
  }
  EXPECT_THAT(shown.out, HasSubstr("ZID Account"));
  EXPECT_THAT(shown.out, Not(HasSubstr("Last validated")));
  EXPECT_THAT(shown.out, Not(HasSubstr("sk-prod-0123456789")));

  const auto json = zid({"accounts", "show", "prod", "--json"});
  ASSERT_EQ(json.status, 0);
  EXPECT_EQ(json.out, base::dumps(Json({{"name", "prod"},
                                        {"api_url", "https://prod.example"},
                                        {"api_key_masked", "sk-p**********6789"},
                                        {"config_path", config_file().string()},
                                        {"active", true},
                                        {"notes", "[red]main[/red]"},
                                        {"last_used_at", "2024-01-31"},
                                        {"created_with", "cli"}}),
                                  {.indent = 2}) +
                          "\n");

  const auto nokey = zid({"accounts", "show", "nokey", "--json"});
  EXPECT_EQ(base::loads(nokey.out)["api_key_masked"], "");
  EXPECT_EQ(base::loads(nokey.out)["active"], false);
  EXPECT_THAT(zid({"accounts", "show", "nokey"}).out, HasSubstr("Key: not set"));

  const auto missing = zid({"accounts", "show", "Prod"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Error: Account 'Prod' not found.\n");
}

TEST_F(AccountsCommand, RenameMovesTheProfileAndTheActiveChoice) {
  write_config(kTwoAccounts);
  auto done = zid({"accounts", "rename", "ghost", "ghost"});
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, "Source and target names are the same; nothing to rename.\n");

  const std::string before = config_text();
  done = zid({"accounts", "rename", "dev", "prod"});
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.out, "Account 'prod' already exists. Use --yes to overwrite.\n");
  done = zid({"accounts", "rename", "dev", std::string(33, 'x')});
  EXPECT_EQ(done.status, 1);
  EXPECT_THAT(done.out, HasSubstr("Error: Invalid account name '" + std::string(33, 'x') + "'."));
  done = zid({"accounts", "rename", "nope", "other"});
  EXPECT_EQ(done.out, "Error: Account 'nope' not found.\n");
  EXPECT_EQ(config_text(), before);

  done = zid({"accounts", "rename", "prod", "Prod"});
  ASSERT_EQ(done.status, 0) << done.out;
  EXPECT_EQ(done.out,
            "✅ Account 'prod' renamed to 'Prod'\n\nActive account: Prod · https://prod.example · sk-p**********6789\n");
  EXPECT_EQ(config()["active_account"], "Prod");

  done = zid({"accounts", "rename", "dev", "Prod", "--yes"});
  ASSERT_EQ(done.status, 0) << done.out;
  const Json after = config();
  EXPECT_FALSE(after["accounts"].contains("dev"));
  EXPECT_EQ(after["accounts"]["Prod"]["api_url"], "https://dev.example");
  EXPECT_EQ(after["active_account"], "Prod");
}

TEST_F(AccountsCommand, RemoveFollowsTheNextActiveRule) {
  struct Case {
    std::string accounts;  // names, the first active
    std::string removed;
    std::string next_active;
  };
  const std::vector<Case> cases = {
      {"alpha default zed", "alpha", "default"},
      {"gamma beta alpha", "gamma", "alpha"},
      {"beta Zed alpha", "beta", "Zed"},
      {"beta alpha", "alpha", "beta"},
  };
  for (const auto& c : cases) {
    std::string yaml = "version: 2\naccounts:\n";
    std::istringstream names(c.accounts);
    std::string name, first;
    while (names >> name) {
      if (first.empty()) first = name;
      yaml += "  " + name + ":\n    api_url: https://" + name + ".example\n    api_key: k-" + name + "-123456\n";
    }
    write_config(yaml + "active_account: " + first + "\n");
    const auto done = zid({"accounts", "remove", c.removed, "--yes"});
    ASSERT_EQ(done.status, 0) << done.out;
    EXPECT_EQ(done.out, "✅ Account '" + c.removed + "' removed\nActive account is now: " + c.next_active + "\n");
    EXPECT_EQ(config()["active_account"], c.next_active);
    EXPECT_FALSE(config()["accounts"].contains(c.removed));
  }
}

TEST_F(AccountsCommand, RemoveAsksFirstAndKeepsTheLastProfile) {
  write_config(kTwoAccounts);
  const std::string before = config_text();
  for (const std::string answer : {"\n", "n\n", "nope\n"}) {
    const auto done = zid({"accounts", "remove", "dev"}, answer);
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.out, "This will remove account 'dev'.\nAre you sure? (y/N): Cancelled.\n");
  }
  const auto eof = zid({"accounts", "remove", "dev"});
  EXPECT_EQ(eof.status, 1);
  EXPECT_EQ(eof.err, "Aborted!\n");
  const auto ghost = zid({"accounts", "remove", "ghost"});
  EXPECT_EQ(ghost.status, 0);
  EXPECT_EQ(ghost.out, "Account 'ghost' not found.\n");
  EXPECT_EQ(config_text(), before);

  const auto yes = zid({"accounts", "remove", "dev"}, "  YES \n");
  ASSERT_EQ(yes.status, 0);
  EXPECT_THAT(yes.out, HasSubstr("✅ Account 'dev' removed\nActive account is now: prod\n"));
  const auto last = zid({"accounts", "remove", "prod"}, "y\n");
  EXPECT_EQ(last.status, 1);
  EXPECT_EQ(last.out,
            "This will remove account 'prod'.\nAre you sure? (y/N): Error: Cannot remove the last remaining account\n");
  EXPECT_TRUE(config()["accounts"].contains("prod"));
}

TEST_F(AccountsCommand, TheRemoveQuestionAndTheHiddenKeyPromptWorkOnATerminal) {
  write_config(kTwoAccounts);
  {
    zid_test::PseudoTerminal pty(24, 100);
    auto child = zid_on_terminal(pty, {"accounts", "remove", "dev"});
    ASSERT_TRUE(pty.wait_for_output("Are you sure? (y/N): "));
    pty.type("y\r");
    EXPECT_EQ(child->wait(), 0);
    EXPECT_TRUE(pty.wait_for_output("Active account is now: prod"));
    EXPECT_FALSE(config()["accounts"].contains("dev"));
  }
  {
    zid_test::PseudoTerminal pty(24, 100);
    auto child = zid_on_terminal(pty, {"accounts", "add", "typed"});
    ASSERT_TRUE(pty.wait_for_output("ZID API URL"));
    ASSERT_TRUE(pty.wait_for_output("> "));
    pty.type("https://typed.example\r");
    ASSERT_TRUE(pty.wait_for_output("ZID API Key"));
    const std::string before_key = pty.output();
    pty.type("sk-typed-secret-42\r");
    EXPECT_EQ(child->wait(), 0) << pty.output();
    EXPECT_TRUE(pty.wait_for_output("saved successfully"));
    const std::string screen = pty.output();
    EXPECT_THAT(screen, HasSubstr("https://typed.example"));
    EXPECT_THAT(screen, Not(HasSubstr("sk-typed-secret-42")));
    EXPECT_EQ(config()["accounts"]["typed"]["api_key"], "sk-typed-secret-42");
  }
}

TEST_F(AccountsCommand, AKeyToBePipedFromATerminalIsRefusedWithGuidance) {
  write_config(kTwoAccounts);
  const std::string before = config_text();
  struct Case {
    std::vector<std::string> args;
    std::string guidance;
  };
  const std::vector<Case> cases = {
      {{"accounts", "add", "new", "--url", "https://n.example", "--key"},
       "cat key.txt | zid accounts add new --url https://n.example --key"},
      {{"accounts", "edit", "dev", "--key"}, "cat key.txt | zid accounts edit dev --url https://dev.example --key"},
      {{"accounts", "add", "dev", "--yes", "--key", "-"},
       "cat key.txt | zid accounts edit dev --url https://dev.example --key"},
  };
  for (const auto& c : cases) {
    zid_test::PseudoTerminal pty(24, 200);
    auto child = zid_on_terminal(pty, c.args);
    EXPECT_EQ(child->wait(), 1);
    ASSERT_TRUE(pty.wait_for_output("Aborted!"));
    const std::string screen = zid_test::without_escapes(pty.output());
    EXPECT_THAT(screen, HasSubstr("Error: --key expects stdin or an explicit value. Use '--key <value>' or pipe: " +
                                  c.guidance));
  }
  EXPECT_EQ(config_text(), before);
}

// Two profiles: prod (active) and dev, whose URL is the loopback platform.
std::string profiles_with_dev_at(const std::string& url, const std::string& dev_key = "sk-dev-9876543210") {
  return "version: 2\nactive_account: prod\naccounts:\n"
         "  prod:\n    api_url: https://prod.example\n    api_key: sk-prod-0123456789\n"
         "  dev:\n    api_url: " + url + "\n    api_key: '" + dev_key + "'\n"
         "  nokey:\n    api_url: " + url + "\n    api_key: ''\n";
}

TEST_F(AccountsCommand, UseTestsTheConnectionThenSwitches) {
  LoopbackServer server;
  server.on("GET", "/agents/", Reply::json(envelope(Json::array({{{"id", "a1"}, {"name", "one"}},
                                                                 {{"id", "a2"}, {"name", "two"}}}))));
  write_config(profiles_with_dev_at(server.url()));
  const auto done = zid({"accounts", "use", "dev"});
  ASSERT_EQ(done.status, 0) << done.out << done.err;
  EXPECT_THAT(done.out, ::testing::StartsWith("\n🔌 Testing connection...\n✅ Connection successful! Found 2 agents\n"));
  EXPECT_THAT(done.out, HasSubstr("✅ Account Switched"));
  EXPECT_THAT(done.out, HasSubstr("Active account ➜ dev"));
  EXPECT_THAT(done.out, HasSubstr("API URL: " + server.url()));
  EXPECT_THAT(done.out, HasSubstr("Key: sk-d*********3210"));
  EXPECT_THAT(done.out, Not(HasSubstr("sk-dev-9876543210")));
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.last_request().header("X-API-Key"), "sk-dev-9876543210");
  EXPECT_EQ(config()["active_account"], "dev");
  EXPECT_EQ(config()["api_url"], server.url()) << "the active profile is mirrored at the top";

  // Using the active account again tests and saves again.
  const auto again = zid({"accounts", "use", "dev"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(server.request_count(), 2u);
  EXPECT_THAT(again.out, HasSubstr("Active account ➜ dev"));
}

TEST_F(AccountsCommand, UseWithARefusedKeyLeavesTheActiveAccount) {
  LoopbackServer server;
  server.on("GET", "/agents/", Reply::json({{"detail", "Invalid API key"}}, 401));
  write_config(profiles_with_dev_at(server.url()));
  const std::string before = config_text();
  const auto done = zid({"accounts", "use", "dev"});
  EXPECT_EQ(done.status, 1);
  EXPECT_THAT(done.out, HasSubstr("\n🔌 Testing connection...\n⚠️  Connection established but API call failed: "));
  EXPECT_THAT(done.out, ::testing::EndsWith("\n   You may need to check your API permissions or network access\n"));
  EXPECT_THAT(done.out, Not(HasSubstr("Account Switched")));
  EXPECT_EQ(done.err, "Aborted!\n");
  EXPECT_EQ(config_text(), before);
  EXPECT_EQ(config()["active_account"], "prod");
}

TEST_F(AccountsCommand, UseRefusesMissingProfilesAndCredentialsWithoutConnecting) {
  LoopbackServer server;
  server.on("GET", "/agents/", Reply::json(envelope(Json::array())));
  write_config(profiles_with_dev_at(server.url()));
  const std::string before = config_text();
  const auto nokey = zid({"accounts", "use", "nokey"});
  EXPECT_EQ(nokey.status, 1);
  EXPECT_EQ(nokey.out,
            "Error: Account 'nokey' is missing credentials. Use zid accounts edit nokey to update credentials.\n");
  const auto missing = zid({"accounts", "use", "Dev"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Error: Account 'Dev' not found.\n");
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(config_text(), before);
}

TEST_F(AccountsCommand, AnOversizedPipedKeyIsRefusedAndNothingIsSaved) {
  const std::string huge(64 * 1024 + 1, 'k');
  const auto done = zid({"accounts", "add", "big", "--url", "https://b.example", "--key"}, huge);
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.out, "Error: The key read from stdin is longer than 65536 bytes.\n");
  EXPECT_TRUE(config()["accounts"].empty());
  const std::string largest(64 * 1024, 'k');
  const auto fits = zid({"accounts", "add", "big", "--url", "https://b.example", "--key"}, largest);
  EXPECT_EQ(fits.status, 0) << fits.out;
  EXPECT_EQ(config()["accounts"]["big"]["api_key"], largest);
}

TEST_F(AccountsCommand, AnInterruptAtTheHiddenPromptSavesNothing) {
  zid_test::PseudoTerminal pty(24, 100);
  auto child = zid_on_terminal(pty, {"accounts", "add", "stopped", "--url", "https://s.example"});
  ASSERT_TRUE(pty.wait_for_output("> "));
  pty.type("half-typed\x03");
  EXPECT_EQ(child->wait(), 1);
  EXPECT_TRUE(pty.wait_for_output("Aborted!"));
  EXPECT_THAT(pty.output(), Not(HasSubstr("half-typed")));
  EXPECT_TRUE(config()["accounts"].empty());
}

}  // namespace
