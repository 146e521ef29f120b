// The configure wizard's steps in-process: the questions and what they make
// of the answers, the hints inside the command palette, and store failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "../account_test_support.hpp"
#include "base/env.hpp"
#include "console/io.hpp"
#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/commands/configure.hpp"
#include "rovid_uve/cli/commands/detail/configure_internal.hpp"
#include "rovid_uve/cli/masking.hpp"
#include "support/loopback_server.hpp"

namespace rovid_uve::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using configure_detail::WorkingCopy;

class ConfigureSteps : public ::testing::Test {
 protected:
  // Answers `input` (one line per question) and prints into a string.
  std::shared_ptr<console::StringIO> io_with(const std::string& input) {
    auto io = std::make_shared<console::StringIO>(input);
    io->set_terminal_width(120);
    io->set_no_color(true);
    return io;
  }

  zid_test::ScratchConfig scratch;
};

TEST_F(ConfigureSteps, TheQuestionsShowWhatIsStoredAndKeepItOnBlankAnswers) {
  const std::string key = "sk-stored-abcdef123456";
  const struct {
    std::optional<base::Json> stored;
    std::string input;
    std::string url_line, key_line;
    WorkingCopy result;
  } cases[] = {
      {std::nullopt, "  https://new.example  \n k e y \n", "ZID API URL :", "ZID API Key :",
       {{"api_url", "https://new.example"}, {"api_key", " k e y "}}},
      {std::nullopt, "\n\n", "ZID API URL :", "ZID API Key :",
       {{"api_url", std::string(configure_detail::EXAMPLE_API_URL)}}},
      {base::Json{{"api_url", "http://[::1]:8080/[b]x[/b]"}, {"api_key", key}, {"notes", "n"}}, "\n\n",
       "ZID API URL (current: http://[::1]:8080/[b]x[/b]):", "ZID API Key (current: " + mask_api_key_display(key) + "):",
       {{"api_url", "http://[::1]:8080/[b]x[/b]"}, {"api_key", key}, {"notes", "n"}}},
      {base::Json{{"api_url", "https://u.example"}}, "https://v.example\nfresh\n", "ZID API URL (current: https://u.example):",
       "ZID API Key :", {{"api_url", "https://v.example"}, {"api_key", "fresh"}}},
      {base::Json::object(), "\n\n", "ZID API URL :", "ZID API Key :",
       {{"api_url", std::string(configure_detail::EXAMPLE_API_URL)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url_line);
    auto io = io_with(c.input);
    console::ScopedIO scoped(io);
    const WorkingCopy working = configure_detail::prompt_configuration_inputs_for_account(c.stored);
    EXPECT_EQ(working, c.result);
    const std::string out = io->out_text();
    const bool has_stored = c.stored && !c.stored->empty();
    EXPECT_EQ(out.rfind(std::string("\nEnter your ZID configuration:\n") +
                            (has_stored ? "(Leave blank to keep current values)\n" : "") +
                            "──────────────────────────────────────────────────\n\n" + c.url_line + "\n> ",
                        0),
              0u)
        << out;
    // Read from a file, the URL answer is not echoed, so its line ends with the
    // empty line printed before the key question.
    EXPECT_THAT(out, HasSubstr("\n> \n" + c.key_line + "\n> "));
    EXPECT_THAT(out, Not(HasSubstr(key)));
  }
}

TEST_F(ConfigureSteps, TheEndOfInputAtAQuestionStopsTheWizardWithNothingSaved) {
  for (const std::string& input : std::vector<std::string>{"", "https://x.example\n"}) {
    SCOPED_TRACE(input);
    auto io = io_with(input);
    console::ScopedIO scoped(io);
    EXPECT_THROW(configure_interactive(std::nullopt), Abort);
    EXPECT_TRUE(AccountStore().list_accounts().empty());
  }
}

TEST_F(ConfigureSteps, InsideThePaletteTheHintsNameItsSlashCommands) {
  Command command{.name = "configure"};
  auto io = io_with("");
  console::ScopedIO scoped(io);
  Context ctx(command, "configure", nullptr, io);
  ctx.obj = std::make_shared<ContextObject>();
  ctx.obj->set("_slash_session", true);

  zid_test::LoopbackServer server;
  server.on("GET", "/agents/", zid_test::Reply::json({{"detail", "no"}}, 401));
  AccountStore().add_account("p", server.url(), "sk-p-123456789");
  configure_detail::test_and_report_connection_for_account("p", &ctx);
  configure_detail::print_post_configuration_hints(&ctx);
  EXPECT_THAT(io->out_text(), ::testing::EndsWith("   You may need to check your API permissions or network access\n"
                                                  "   You can run /status later to test again\n"
                                                  "\n"
                                                  "💡 You can now use ZID CLI commands!\n"
                                                  "   • Run /status to check connection\n"
                                                  "   • Run /agents to see your agents\n"));
  // An account without a key, or none at all, is not tested.
  const auto requests = server.request_count();
  configure_detail::test_and_report_connection_for_account("missing", &ctx);
  EXPECT_EQ(server.request_count(), requests);
}

TEST_F(ConfigureSteps, AnUnreadableConfigurationEndsTheCommandAndIsLeftAsItWas) {
  scratch.write("accounts: [unclosed\n");
  auto io = io_with("https://x.example\nkey\n");
  console::ScopedIO scoped(io);
  try {
    configure_interactive(std::nullopt);
    FAIL() << "no error";
  } catch (const CommandError& error) {
    EXPECT_THAT(error.message(), ::testing::StartsWith("Failed to parse config file: "));
  }
  EXPECT_EQ(scratch.text(), "accounts: [unclosed\n");
  EXPECT_THAT(io->out_text(), Not(HasSubstr("Enter your ZID configuration")));
}

}  // namespace
}  // namespace rovid_uve::cli
