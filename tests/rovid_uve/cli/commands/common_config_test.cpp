// The connection check over loopback HTTP (success, refused keys, an
// unreachable host, a client that cannot be built) and the branded header.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/env.hpp"
#include "base/logging.hpp"
#include "console/console.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/commands/common_config.hpp"
#include "rovid_uve/cli/core/output.hpp"
#include "rovid_uve/exceptions.hpp"
#include "support/loopback_server.hpp"
#include "support/silent_listener.hpp"

namespace rovid_uve::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using zid_test::envelope;
using zid_test::LoopbackServer;
using zid_test::Reply;

base::Json agents(int n) {
  base::Json items = base::Json::array();
  for (int i = 0; i < n; ++i)
    items.push_back({{"id", "a-" + std::to_string(i)}, {"name", "agent" + std::to_string(i)}});
  return items;
}

std::string unreachable_url() { return "http://127.0.0.1:" + std::to_string(zid_test::closed_port()); }

class ConnectionCheck : public ::testing::Test {
 protected:
  std::string printed() { return console->captured(); }

  // No credentials come from the environment: only what a check is given.
  base::env::ScopedVar url_var{"ZID_API_URL", std::nullopt};
  base::env::ScopedVar key_var{"ZID_API_KEY", std::nullopt};
  LoopbackServer server;
  std::shared_ptr<console::Console> console = console::Console::capture(200);
};

TEST_F(ConnectionCheck, SuccessCountsTheAgentsOfOnePageWithThePluralAlways) {
  for (const int n : {0, 1, 3}) {
    SCOPED_TRACE(n);
    server.clear_requests();
    console->clear_captured();
    server.on("GET", "/agents/", Reply::json(envelope(agents(n))));
    EXPECT_TRUE(check_connection(server.url(), "key-123", *console, {.extra_hint = "never shown"}));
    EXPECT_EQ(printed(), "\n🔌 Testing connection...\n✅ Connection successful! Found " + std::to_string(n) +
                             " agents\n");
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.last_request().method, "GET");
    EXPECT_EQ(server.last_request().path, "/agents/");
    EXPECT_EQ(server.last_request().header("X-API-Key"), "key-123");
  }
}

TEST_F(ConnectionCheck, SuccessLineIsInTheSuccessStyle) {
  auto colored = console::Console::capture(200, console::ColorSystem::truecolor);
  server.on("GET", "/agents/", Reply::json(envelope(agents(2))));
  EXPECT_TRUE(check_connection(server.url(), "k", *colored));
  // bold, then the success colour #7FA089 = (127, 160, 137).
  EXPECT_THAT(colored->captured(), HasSubstr("\x1b[1;38;2;127;160;137m✅ Connection successful! Found 2 agents"));
}

TEST_F(ConnectionCheck, RefusedKeysAreApiFailuresWithTheServersText) {
  const struct {
    int status;
    std::string detail;
  } cases[] = {{401, "Invalid API key"}, {403, "Forbidden: [admin] role required"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    console->clear_captured();
    server.on("GET", "/agents/", Reply::json({{"detail", c.detail}}, c.status));
    EXPECT_FALSE(check_connection(server.url(), "bad-key", *console, {.extra_hint = ""}));
    const std::string out = printed();
    EXPECT_THAT(out, StartsWith("\n🔌 Testing connection...\n⚠️  Connection established but API call failed: "));
    // The error's own text, brackets and all, never read as markup.
    EXPECT_THAT(out, HasSubstr(c.detail));
    EXPECT_THAT(out, ::testing::EndsWith("\n   You may need to check your API permissions or network access\n"));

    const auto [ok, reason] = check_connection_with_reason(server.url(), "bad-key");
    EXPECT_FALSE(ok);
    EXPECT_THAT(reason, StartsWith("api_failed: "));
    EXPECT_THAT(reason, HasSubstr(c.detail));
    // Both reports carry the same text of the same failure.
    EXPECT_THAT(out, HasSubstr("API call failed: " + reason.substr(std::string("api_failed: ").size()) + "\n"));
  }
}

TEST_F(ConnectionCheck, AbortFollowsTheFailureLinesAndTheExtraHint) {
  server.on("GET", "/agents/", Reply::json({{"detail", "Invalid API key"}}, 401));
  try {
    check_connection(server.url(), "bad", *console,
                     {.abort_on_error = true, .extra_hint = "   You can run [bold]zid status[/bold] later"});
    FAIL() << "no abort";
  } catch (const Abort& abort) {
    ASSERT_TRUE(abort.cause());
    EXPECT_THROW(std::rethrow_exception(abort.cause()), AuthenticationError);
  }
  const std::string out = printed();
  EXPECT_THAT(out, HasSubstr("API call failed: "));
  EXPECT_THAT(out, ::testing::EndsWith("   You may need to check your API permissions or network access\n"
                                       "   You can run zid status later\n"));

  try {
    check_connection_with_reason(server.url(), "bad", {.abort_on_error = true});
    FAIL() << "no abort";
  } catch (const Abort& abort) {
    EXPECT_THROW(std::rethrow_exception(abort.cause()), AuthenticationError);
  }
}

TEST_F(ConnectionCheck, AnUnreachableHostIsAnApiFailure) {
  const std::string url = unreachable_url();
  EXPECT_FALSE(check_connection(url, "k", *console));
  const std::string out = printed();
  EXPECT_THAT(out, StartsWith("\n🔌 Testing connection...\n⚠️  Connection established but API call failed: "));
  EXPECT_THAT(out, ::testing::EndsWith("\n   You may need to check your API permissions or network access\n"));
  const auto [ok, reason] = check_connection_with_reason(url, "k");
  EXPECT_FALSE(ok);
  EXPECT_THAT(reason, StartsWith("api_failed: "));
}

TEST_F(ConnectionCheck, AClientThatCannotBeBuiltIsAConnectionFailure) {
  base::logging::Capture logs("rovid_uve.cli.commands.common_config");
  const struct {
    std::string url, key, text;
  } cases[] = {{"", "k", "ZID_API_URL not found"}, {server.url(), "", "ZID_API_KEY not found"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    console->clear_captured();
    logs.clear();
    EXPECT_FALSE(check_connection(c.url, c.key, *console, {.extra_hint = "[bold]hint[/bold]"}));
    EXPECT_EQ(printed(), "\n🔌 Testing connection...\n❌ Connection failed: " + c.text +
                             "\n   Please check your API URL and key\nhint\n");
    EXPECT_TRUE(logs.messages().empty()) << "the reporting check logs nothing";

    EXPECT_EQ(check_connection_with_reason(c.url, c.key), ConnectionCheckResult(false, "connection_failed: " + c.text));
    ASSERT_EQ(logs.entries().size(), 1u);
    EXPECT_EQ(logs.entries()[0].level, base::logging::DEBUG);
    EXPECT_EQ(logs.entries()[0].message, "Unexpected connection error");
    EXPECT_THROW(check_connection_with_reason(c.url, c.key, {.abort_on_error = true}), Abort);
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ConnectionCheck, TheSilentCheckPrintsNothingAndSucceedsWithAnEmptyReason) {
  server.on("GET", "/agents/", Reply::json(envelope(agents(0))));
  EXPECT_EQ(check_connection_with_reason(server.url(), "k"), ConnectionCheckResult(true, ""));
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(BrandingHeader, HeadingBannerAndATitledRuleInThePrimaryColour) {
  base::env::ScopedVar version("ZID_VERSION", std::nullopt);
  auto plain = console::Console::capture(60);
  render_branding_header(*plain, "[bold]ZID Configuration[/bold]");
  const std::string out = plain->captured();
  EXPECT_THAT(out, StartsWith(">_ ORV Labs Quintaro (ZID CLI)\n\n██╗   ██╗██╗  ██╗"));
  EXPECT_THAT(out, HasSubstr("VX Systems - ZID AI Agents\nVersion: "));
  auto dashes = [](int n) {
    std::string line;
    for (int i = 0; i < n; ++i) line += "─";
    return line;
  };
  // The rule spans the 60 columns with the title in its middle.
  EXPECT_THAT(out, ::testing::EndsWith("\nVersion: " + sdk_version() + "\n" + dashes(20) + " ZID Configuration " +
                                       dashes(21) + "\n"));

  auto colored = console::Console::capture(60, console::ColorSystem::truecolor);
  render_branding_header(*colored, "[bold]ZID Configuration[/bold]");
  const std::string styled = colored->captured();
  // The heading in bold, the logo and the rule line in #004987 = (0, 73, 135),
  // the rule's title in bold.
  EXPECT_THAT(styled, StartsWith("\x1b[1m>_ ORV Labs Quintaro (ZID CLI)\x1b[0m\n"));
  EXPECT_THAT(styled, HasSubstr("\x1b[38;2;0;73;135m██╗"));
  EXPECT_THAT(styled, HasSubstr("\x1b[38;2;0;73;135m────────────────────"));
  EXPECT_THAT(styled, HasSubstr("\x1b[1mZID Configuration\x1b[0m"));
}

}  // namespace
}  // namespace rovid_uve::cli
