// `zid configure` end to end: the zid program itself on a pseudo-terminal,
// its configuration in a scratch folder (ZID_CONFIG_DIR), answering the
// questions as a user types them and testing the account against the
// loopback platform.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/fs.hpp"
#include "base/yaml.hpp"
#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/masking.hpp"
#include "support/child_process.hpp"
#include "support/loopback_server.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/silent_listener.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_screen.hpp"

namespace rovid_uve::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using zid_test::envelope;
using zid_test::LoopbackServer;
using zid_test::Reply;

using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The environment changes of every run: variables that would steer the
// program elsewhere are removed first.
EnvChanges with_defaults(const EnvChanges& changes) {
  EnvChanges all = {{"ZID_API_URL", std::nullopt},
                    {"ZID_API_KEY", std::nullopt},
                    {"ZID_ENABLE_LEGACY_CONFIG", std::nullopt},
                    {"ZID_SUPPRESS_CONFIGURE_TIP", std::nullopt},
                    {"ZID_CLASSIC_MODE", std::nullopt},
                    {"TERM", "xterm-256color"}};
  all.insert(all.end(), changes.begin(), changes.end());
  return all;
}

// The zid program on its own pseudo-terminal (standard input, output and
// error), 200 columns wide so that no line of interest wraps.
class ZidOnPty {
 public:
  ZidOnPty(std::vector<std::string> args, const EnvChanges& env) : pty_(50, 200) {
    args.insert(args.begin(), ZID_EXE);
    if (pty_.ok()) child_.emplace(pty_, zid_test::ChildOptions{.args = std::move(args), .env = with_defaults(env)});
  }

  bool started() const { return pty_.ok() && child_.has_value(); }

  // Waits until the question labelled `label` shows its "> " prompt.
  bool wait_for_question(std::string_view label, double timeout = 10.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (std::chrono::steady_clock::now() < until) {
      const std::string out = pty_.output();
      const auto at = out.find(label);
      if (at != std::string::npos && out.find("> ", at) != std::string::npos) return true;
    }
    return false;
  }

  void type(std::string_view keys) { pty_.type(keys); }

  // The exit status once the program ends (within `seconds`), or -1.
  int wait_exit(double seconds = 20.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (child_ && std::chrono::steady_clock::now() < until) {
      pty_.pump();  // keeps the terminal's buffer from filling up
      if (const auto status = child_->poll()) return *status;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
  }

  // Everything written, as bytes.
  std::string raw() { return pty_.output(); }
  // What the user saw: the screen and what scrolled off it, one text line each.
  std::string screen() {
    zid_test::VirtualScreen vt(50, 200);
    vt.feed(raw());
    return vt.contents();
  }

 private:
  zid_test::PseudoTerminal pty_;
  std::optional<zid_test::PtyChild> child_;  // killed, if still running, when the test ends
};

// `text` holds `lines` as whole lines, in this order (others may stand between).
::testing::AssertionResult HasLinesInOrder(const std::string& text, const std::vector<std::string>& lines) {
  std::istringstream in(text);
  std::string line;
  std::size_t next = 0;
  while (next < lines.size() && std::getline(in, line))
    if (line == lines[next]) ++next;
  if (next == lines.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing line '" << lines[next] << "' (in order) in:\n" << text;
}

class ConfigureCommand : public ::testing::Test {
 protected:
  fs::path config_dir() const { return dir.path() / "cfg"; }
  fs::path config_file() const { return config_dir() / "config.yaml"; }
  AccountStore store() const { return AccountStore(config_file()); }
  base::Json stored() const { return base::yaml_loads(base::fs::read_file(config_file())); }

  std::unique_ptr<ZidOnPty> start(std::vector<std::string> args, EnvChanges env = {}) {
    env.emplace_back("ZID_CONFIG_DIR", config_dir().string());
    auto zid = std::make_unique<ZidOnPty>(std::move(args), env);
    EXPECT_TRUE(zid->started());
    return zid;
  }

  // Runs `zid configure` (with `args`) and answers both questions.
  std::unique_ptr<ZidOnPty> answer(const std::string& url, const std::string& key,
                                   std::vector<std::string> args = {"configure"}) {
    auto zid = start(std::move(args));
    EXPECT_TRUE(zid->wait_for_question("ZID API URL")) << zid->screen();
    zid->type(url + "\r");
    EXPECT_TRUE(zid->wait_for_question("ZID API Key")) << zid->screen();
    zid->type(key + "\r");
    return zid;
  }

  zid_test::TempDir dir{"zid-configure"};
  LoopbackServer server;
  const std::string secret = "sk-live-9f8e7d6c5b4a3210ZZ";
};

std::string dashes(int n) {
  std::string line;
  for (int i = 0; i < n; ++i) line += "─";
  return line;
}

base::Json agents(int n) {
  base::Json items = base::Json::array();
  for (int i = 0; i < n; ++i) items.push_back({{"id", "a-" + std::to_string(i)}, {"name", "agent" + std::to_string(i)}});
  return items;
}

TEST_F(ConfigureCommand, AGoodKeyIsSavedAndTheConnectionIsOk) {
  server.on("GET", "/agents/", Reply::json(envelope(agents(2))));
  auto zid = answer(server.url(), secret);
  ASSERT_EQ(zid->wait_exit(), 0) << zid->screen();

  const std::string screen = zid->screen();
  EXPECT_TRUE(HasLinesInOrder(
      screen, {"Setup tip: Prefer 'zid accounts add <name>' or 'zid configure' from your terminal for multi-account "
               "setup. Launching the interactive wizard now...",
               ">_ ORV Labs Quintaro (ZID CLI)", "", "VX Systems - ZID AI Agents", "",
               "Enter your ZID configuration:", dashes(50),
               "ZID API URL :", "> " + server.url(), "", "ZID API Key :", ">", "",
               "✅ Configuration saved to account 'default'", "", "🔌 Testing connection...",
               "✅ Connection successful! Found 2 agents", "", "💡 You can now use ZID CLI commands!",
               "   • Run zid status to check connection", "   • Run zid agents list to see your agents", "",
               "Active account: default · " + server.url() + " · " + mask_api_key_display(secret)}));
  EXPECT_THAT(screen, Not(HasSubstr("(Leave blank to keep current values)")));
  // The key is never shown, not even by the terminal's echo.
  EXPECT_THAT(zid->raw(), Not(HasSubstr(secret)));

  const base::Json config = stored();
  EXPECT_EQ(config["active_account"], "default");
  EXPECT_EQ(config["accounts"]["default"], base::Json({{"api_url", server.url()}, {"api_key", secret}}));
  struct stat st {};
  ASSERT_EQ(::stat(config_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.last_request().path, "/agents/");
  EXPECT_EQ(server.last_request().header("X-API-Key"), secret);
}

TEST_F(ConfigureCommand, ARefusedKeyIsSavedAndItsFailureReportedWithTheHowToRetestHint) {
  for (const int status : {401, 403}) {
    SCOPED_TRACE(status);
    server.on("GET", "/agents/", Reply::json({{"detail", "Key [sk-***] refused"}}, status));
    auto zid = answer(server.url(), secret);
    ASSERT_EQ(zid->wait_exit(), 0) << zid->screen();
    const std::string screen = zid->screen();
    EXPECT_THAT(screen, HasSubstr("\n⚠️  Connection established but API call failed: "));
    EXPECT_THAT(screen, HasSubstr("Key [sk-***] refused"));
    EXPECT_TRUE(HasLinesInOrder(screen, {"✅ Configuration saved to account 'default'", "🔌 Testing connection...",
                                         "   You may need to check your API permissions or network access",
                                         "   You can run zid status later to test again", "",
                                         "💡 You can now use ZID CLI commands!",
                                         "   • Run zid status to check connection",
                                         "   • Run zid agents list to see your agents"}));
    EXPECT_THAT(screen, Not(HasSubstr("Connection successful")));
    EXPECT_THAT(zid->raw(), Not(HasSubstr(secret)));
    EXPECT_EQ(stored()["accounts"]["default"]["api_key"], secret);
  }
}

TEST_F(ConfigureCommand, AnUnreachableHostIsReportedAndTheAccountStaysSaved) {
  const std::string url = "http://127.0.0.1:" + std::to_string(zid_test::closed_port());
  auto zid = answer(url, secret);
  ASSERT_EQ(zid->wait_exit(), 0) << zid->screen();
  EXPECT_TRUE(HasLinesInOrder(zid->screen(), {"🔌 Testing connection...",
                                              "   You may need to check your API permissions or network access",
                                              "   You can run zid status later to test again",
                                              "💡 You can now use ZID CLI commands!"}));
  EXPECT_EQ(stored()["accounts"]["default"]["api_url"], url);
}

TEST_F(ConfigureCommand, BlankAnswersKeepTheStoredValuesWhichAreSavedAloneAndTestedAgain) {
  const std::string stored_key = "sk-stored-0123456789abcdef";
  fs::create_directories(config_dir());
  std::ofstream(config_file()) << "version: 2\nactive_account: default\naccounts:\n  default:\n    api_url: "
                               << server.url() << "\n    api_key: " << stored_key
                               << "\n    notes: dropped on save\n";
  server.on("GET", "/agents/", Reply::json(envelope(agents(0))));
  auto zid = answer("", "");
  ASSERT_EQ(zid->wait_exit(), 0) << zid->screen();
  EXPECT_TRUE(HasLinesInOrder(zid->screen(),
                              {"Enter your ZID configuration:", "(Leave blank to keep current values)", dashes(50),
                               "ZID API URL (current: " + server.url() + "):",
                               "ZID API Key (current: " + mask_api_key_display(stored_key) + "):",
                               "✅ Configuration saved to account 'default'",
                               "✅ Connection successful! Found 0 agents"}));
  EXPECT_THAT(zid->raw(), Not(HasSubstr(stored_key)));
  EXPECT_EQ(stored()["accounts"]["default"], base::Json({{"api_url", server.url()}, {"api_key", stored_key}}));
  EXPECT_EQ(server.last_request().header("X-API-Key"), stored_key);
}

TEST_F(ConfigureCommand, ANewAccountWithoutAKeySavesNothingAndTestsNothingButStillHints) {
  auto zid = answer(server.url(), "");
  ASSERT_EQ(zid->wait_exit(), 0) << zid->screen();
  const std::string screen = zid->screen();
  EXPECT_THAT(screen, Not(HasSubstr("Configuration saved")));
  EXPECT_THAT(screen, Not(HasSubstr("Testing connection")));
  EXPECT_THAT(screen, Not(HasSubstr("Active account")));
  EXPECT_TRUE(HasLinesInOrder(screen, {"💡 You can now use ZID CLI commands!", "   • Run zid status to check connection",
                                       "   • Run zid agents list to see your agents"}));
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_TRUE(store().list_accounts().empty());
}

TEST_F(ConfigureCommand, AnotherNamedAccountIsSavedWhileTheActiveOneStays) {
  store().add_account("a", server.url(), "sk-a-0000000000");
  server.on("GET", "/agents/", Reply::json(envelope(agents(1))));
  auto zid = answer(server.url() + "/b", secret, {"configure", "--account", "b"});
  ASSERT_EQ(zid->wait_exit(), 0) << zid->screen();
  EXPECT_TRUE(HasLinesInOrder(zid->screen(), {"✅ Configuration saved to account 'b'",
                                              "Active account: a · " + server.url() + " · " +
                                                  mask_api_key_display(std::string("sk-a-0000000000"))}));
  EXPECT_EQ(store().get_active_account(), "a");
  EXPECT_EQ(*store().get_account("b"), base::Json({{"api_url", server.url() + "/b"}, {"api_key", secret}}));
}

TEST_F(ConfigureCommand, ARefusedAccountNameEndsUnsuccessfullyAfterTheQuestionsWithNothingSaved) {
  auto zid = answer(server.url(), secret, {"configure", "--account", "bad name!"});
  EXPECT_EQ(zid->wait_exit(), 1) << zid->screen();
  const std::string screen = zid->screen();
  EXPECT_THAT(screen, HasSubstr("Error: Invalid account name 'bad name!'. Must be 1-32 characters, alphanumeric, "
                                "dash, or underscore.\n"));
  EXPECT_THAT(screen, Not(HasSubstr("Testing connection")));
  EXPECT_THAT(screen, Not(HasSubstr("You can now use")));
  EXPECT_TRUE(store().list_accounts().empty());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ConfigureCommand, AnInterruptAtAQuestionStopsWithNothingSaved) {
  const struct {
    std::string label, before;
  } cases[] = {{"ZID API URL", ""}, {"ZID API Key", "half-typed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto zid = start({"configure"});
    ASSERT_TRUE(zid->wait_for_question("ZID API URL")) << zid->screen();
    if (c.label == "ZID API Key") {
      zid->type(server.url() + "\r");
      ASSERT_TRUE(zid->wait_for_question("ZID API Key")) << zid->screen();
    }
    zid->type(c.before + "\x03");
    EXPECT_EQ(zid->wait_exit(), 1) << zid->screen();
    EXPECT_THAT(zid->screen(), HasSubstr("Aborted!"));
    EXPECT_THAT(zid->screen(), Not(HasSubstr("You can now use")));
    EXPECT_TRUE(store().list_accounts().empty());
  }
  EXPECT_EQ(server.request_count(), 0u);
}

// ---- without a terminal: standard output and error apart -------------------

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs zid with `args`, the lines of `input` on standard input (read as
// lines, since it is no terminal) and the environment changed as given.
Outcome run_zid(std::vector<std::string> args, const std::string& input, EnvChanges env) {
  args.insert(args.begin(), ZID_EXE);
  env.emplace_back("COLUMNS", "80");
  const auto done = zid_test::run_child({.args = std::move(args), .env = with_defaults(env), .input = input});
  return {done.status, done.out, done.err};
}

// The words of `text` joined by single blanks (undoes the wrapping).
std::string words(const std::string& text) {
  std::istringstream in(text);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

class ConfigureWithoutTerminal : public ConfigureCommand {
 protected:
  Outcome run(const std::vector<std::string>& args, const std::string& input, EnvChanges env = {}) {
    env.emplace_back("ZID_CONFIG_DIR", config_dir().string());
    return run_zid(args, input, std::move(env));
  }
};

constexpr std::string_view kHardBanner =
    "⚠️ DEPRECATED: 'zid config ...' commands will be removed in v0.7.0. Use 'zid accounts ...' "
    "(list/add/use/remove/edit) or 'zid configure' for the wizard. Set ZID_ENABLE_LEGACY_CONFIG=1 to temporarily "
    "re-enable these commands.";
constexpr std::string_view kSoftBanner =
    "Deprecated: 'zid config ...' will be removed in v0.7.0. Use 'zid accounts ...' (list/add/use/remove/edit) or "
    "'zid configure' for the wizard.";

TEST_F(ConfigureWithoutTerminal, TheSetupTipShowsUnlessSuppressed) {
  const struct {
    std::optional<std::string> value;
    bool shown;
  } cases[] = {{std::nullopt, true}, {" TRUE ", false}, {"on", false}, {"Yes", false},
               {"1", false},         {"0", true},       {"no", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    const Outcome outcome = run({"configure"}, server.url() + "\n\n", {{"ZID_SUPPRESS_CONFIGURE_TIP", c.value}});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.starts_with("Setup tip: Prefer 'zid accounts add <name>'"), c.shown) << outcome.out;
    EXPECT_THAT(outcome.out, HasSubstr("Enter your ZID configuration:"));
    EXPECT_EQ(outcome.err, "");
  }
}

TEST_F(ConfigureWithoutTerminal, TheLegacyCommandAnswersOnlyWhileItsSwitchIsOn) {
  auto file_state = [this] { return fs::exists(config_file()) ? base::fs::read_file(config_file()) : "<none>"; };
  for (const std::optional<std::string>& off : {std::optional<std::string>(), std::optional<std::string>("0"),
                                               std::optional<std::string>("2"), std::optional<std::string>("")}) {
    SCOPED_TRACE(off.value_or("<unset>"));
    const std::string before = file_state();
    const Outcome gated = run({"config", "configure"}, server.url() + "\n" + secret + "\n",
                              {{"ZID_ENABLE_LEGACY_CONFIG", off}});
    EXPECT_EQ(gated.status, 0);
    EXPECT_EQ(gated.out, "");
    EXPECT_EQ(words(gated.err), kHardBanner);
    EXPECT_EQ(file_state(), before) << "nothing is read or written";
    // The root command is not behind the gate.
    const Outcome root = run({"configure"}, server.url() + "\n\n", {{"ZID_ENABLE_LEGACY_CONFIG", off}});
    EXPECT_EQ(root.status, 0);
    EXPECT_THAT(root.out, HasSubstr("Enter your ZID configuration:"));
    EXPECT_EQ(root.err, "");
  }
  for (const std::string& on : std::vector<std::string>{"1", " Yes ", "TRUE"}) {
    SCOPED_TRACE(on);
    server.on("GET", "/agents/", Reply::json(envelope(agents(1))));
    const Outcome legacy =
        run({"config", "configure", "--account", "legacy"}, server.url() + "\n" + secret + "\n",
            {{"ZID_ENABLE_LEGACY_CONFIG", on}});
    EXPECT_EQ(legacy.status, 0) << legacy.err;
    // The soft banner once; no setup tip.
    EXPECT_EQ(words(legacy.err), kSoftBanner);
    EXPECT_THAT(legacy.out, Not(HasSubstr("Setup tip")));
    EXPECT_THAT(legacy.out, HasSubstr("✅ Configuration saved to account 'legacy'\n"));
    EXPECT_THAT(legacy.out, HasSubstr("✅ Connection successful! Found 1 agents\n"));
    EXPECT_THAT(legacy.out, Not(HasSubstr(secret)));
  }
}

TEST_F(ConfigureWithoutTerminal, ABlankUrlForANewAccountStoresTheExampleAddressAndTestsIt) {
  const Outcome outcome = run({"configure"}, "  \n  " + secret + " \n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const base::Json account = stored()["accounts"]["default"];
  EXPECT_EQ(account["api_url"], "https://your-zid-instance.example.com");
  // The key is taken as typed, blanks and all; the URL answer is trimmed.
  EXPECT_EQ(account["api_key"], "  " + secret + " ");
  EXPECT_THAT(outcome.out, HasSubstr("🔌 Testing connection...\n"));
  EXPECT_THAT(outcome.out, HasSubstr("   You can run zid status later to test again\n"));
  EXPECT_THAT(outcome.out, Not(HasSubstr("Connection successful")));
}

}  // namespace
}  // namespace rovid_uve::cli
