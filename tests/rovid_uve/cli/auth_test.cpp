// Credential resolution: explicit values, named and active accounts, the
// environment for callers that ask for it, and the warnings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account_test_support.hpp"
#include "base/env.hpp"
#include "console/io.hpp"
#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/auth.hpp"

namespace {

using base::env::ScopedVar;
using rovid_uve::cli::CommandError;
using rovid_uve::cli::CredentialRequest;
using rovid_uve::cli::resolve_credentials;
using rovid_uve::cli::ResolvedCredentials;

using Opt = std::optional<std::string>;

// A store with the accounts "named" and "act" ("act" active), the
// credential variables cleared, the one-time warnings reset and standard
// error captured.
class Resolution : public ::testing::Test {
 protected:
  Resolution() {
    store.add_account("act", "https://act.example", "key-act");
    store.add_account("named", "https://named.example", "key-named");
    rovid_uve::cli::detail::forget_foreign_host_warnings();
  }
  ~Resolution() override { rovid_uve::cli::detail::forget_foreign_host_warnings(); }

  std::string err() const { return io->err_text(); }

  zid_test::ScratchConfig scratch;
  rovid_uve::cli::AccountStore store;
  ScopedVar url_var{"ZID_API_URL", std::nullopt};
  ScopedVar key_var{"ZID_API_KEY", std::nullopt};
  base::ScopedOverride<bool> warned{rovid_uve::cli::detail::env_warning_emitted(), false};
  std::shared_ptr<console::StringIO> io = std::make_shared<console::StringIO>();
  console::ScopedIO scoped_io{io};
};

struct Row {
  Opt api_url, api_key, account;
  Opt want_url, want_key;
  std::string want_source;
};

TEST_F(Resolution, PrecedenceTable) {
  const Row rows[] = {
      {"https://x.example", "kx", "ghost", "https://x.example", "kx", "flag"},
      {"https://named.example", std::nullopt, "named", "https://named.example", "key-named", "flag"},
      {"https://act.example", std::nullopt, std::nullopt, "https://act.example", "key-act", "flag"},
      {std::nullopt, "kx", "named", "https://named.example", "kx", "flag"},
      {std::nullopt, std::nullopt, "named", "https://named.example", "key-named", "account:named"},
      {std::nullopt, std::nullopt, std::nullopt, "https://act.example", "key-act", "active_profile:act"},
      {"", "", "", "https://act.example", "key-act", "active_profile:act"},
      {"", "kx", std::nullopt, "https://act.example", "kx", "flag"},
  };
  for (const auto& row : rows) {
    const ResolvedCredentials got =
        resolve_credentials({.account_name = row.account, .api_url = row.api_url, .api_key = row.api_key});
    EXPECT_EQ(got.api_url, row.want_url) << row.want_source;
    EXPECT_EQ(got.api_key, row.want_key) << row.want_source;
    EXPECT_EQ(got.source, row.want_source);
  }
  EXPECT_EQ(err(), "");
}

TEST_F(Resolution, MissingAccountsAndEmptyProfiles) {
  scratch.write("version: 2\nactive_account: act\naccounts:\n  act: {api_url: ua, api_key: ka}\n  hollow: {}\n");
  for (const char* name : {"ghost", "hollow"}) {
    try {
      resolve_credentials({.account_name = name});
      FAIL() << name;
    } catch (const CommandError& error) {
      EXPECT_EQ(std::string(error.what()),
                "Account '" + std::string(name) + "' not found. Run 'zid accounts list' to see available accounts.");
      EXPECT_THROW(std::rethrow_exception(error.cause()), rovid_uve::cli::AccountNotFoundError);
    }
  }
  scratch.write("version: 2\nactive_account: gone\naccounts: {}\n");
  EXPECT_EQ(resolve_credentials({}).source, "active_profile:gone");
  EXPECT_EQ(resolve_credentials({}).api_url, std::nullopt);
  scratch.write("version: 2\naccounts: {}\n");
  const auto none = resolve_credentials({});
  EXPECT_EQ(none.source, "none");
  EXPECT_EQ(none.api_url, std::nullopt);
  const auto key_only = resolve_credentials({.api_key = "kx"});
  EXPECT_EQ(key_only.api_url, std::nullopt);
  EXPECT_EQ(key_only.api_key, "kx");
  EXPECT_EQ(key_only.source, "flag");
}

TEST_F(Resolution, BrokenStoreGivesNoProfileValues) {
  scratch.write("version: 2\naccounts: [unclosed\n");
  EXPECT_THROW(resolve_credentials({}), rovid_uve::cli::AccountStoreError);  // the label step reads it too
  const auto flagged = resolve_credentials({.api_key = "kx"});
  EXPECT_EQ(flagged.api_url, std::nullopt);
  EXPECT_EQ(flagged.source, "flag");
}

TEST_F(Resolution, EnvironmentIsIgnoredWithOneWarning) {
  ScopedVar key("ZID_API_KEY", "env-key");
  auto first = resolve_credentials({});
  EXPECT_EQ(first.api_key, "key-act");
  resolve_credentials({});
  EXPECT_EQ(err(), std::string(rovid_uve::cli::kEnvCredsIgnoredWarning) + "\n");
  // Both explicit values: no warning check at all.
  base::ScopedOverride<bool> again(rovid_uve::cli::detail::env_warning_emitted(), false);
  resolve_credentials({.api_url = "https://act.example", .api_key = "k"});
  EXPECT_EQ(err(), std::string(rovid_uve::cli::kEnvCredsIgnoredWarning) + "\n");
}

TEST_F(Resolution, EmptyVariablesWarnNothing) {
  ScopedVar url("ZID_API_URL", "");
  ScopedVar key("ZID_API_KEY", "");
  resolve_credentials({});
  resolve_credentials({.ignore_env_creds = false});
  EXPECT_EQ(err(), "");
  EXPECT_FALSE(rovid_uve::cli::detail::env_warning_emitted());
}

TEST_F(Resolution, CallersMayOptIntoTheEnvironment) {
  ScopedVar url("ZID_API_URL", "https://env.example");
  const auto got = resolve_credentials({.ignore_env_creds = false});
  EXPECT_EQ(got.api_url, "https://env.example");
  EXPECT_EQ(got.api_key, "key-act");
  EXPECT_EQ(got.source, "active_profile:act");
  ScopedVar key("ZID_API_KEY", "env-key");
  const auto named = resolve_credentials({.account_name = "named", .api_key = "kx", .ignore_env_creds = false});
  EXPECT_EQ(named.api_url, "https://env.example");
  EXPECT_EQ(named.api_key, "kx");
  EXPECT_EQ(err(), "");
}

TEST_F(Resolution, ExplicitUrlOnAnotherHostWarnsThatTheAccountKeyGoesThere) {
  const auto got = resolve_credentials({.api_url = "https://Other.example:443/v1"});
  EXPECT_EQ(got.api_url, "https://Other.example:443/v1");  // the resolution itself is unchanged
  EXPECT_EQ(got.api_key, "key-act");
  EXPECT_EQ(got.source, "flag");
  const std::string warning =
      "Warning: the API key of account 'act' is sent to https://other.example:443, which is not that account's "
      "API URL. Give --api-key as well to send another key.\n";
  EXPECT_EQ(err(), warning);
  resolve_credentials({.api_url = "https://other.example/x"});  // once per host and account
  EXPECT_EQ(err(), warning);
  resolve_credentials({.account_name = "named", .api_url = "https://other.example"});
  EXPECT_NE(err().find("account 'named'"), std::string::npos);
}

TEST_F(Resolution, ExplicitUrlOnTheAccountsOwnHostIsQuiet) {
  resolve_credentials({.api_url = "HTTPS://act.example/api"});
  resolve_credentials({.account_name = "named", .api_url = "https://named.example:443"});
  resolve_credentials({.api_url = "https://elsewhere.example", .api_key = "own-key"});
  EXPECT_EQ(err(), "");
}

TEST_F(Resolution, UrlFromContext) {
  auto obj = std::make_shared<rovid_uve::cli::ContextObject>();
  obj->set("api_url", std::string("  https://ctx.example \n"));
  EXPECT_EQ(rovid_uve::cli::resolve_api_url_from_context(obj.get()), "https://ctx.example");
  obj->set("api_url", std::string("   "));
  EXPECT_EQ(rovid_uve::cli::resolve_api_url_from_context(obj.get()), "https://act.example");
  obj->set("account_name", std::string("named"));
  EXPECT_EQ(rovid_uve::cli::resolve_api_url_from_context(obj.get()), "https://named.example");
  obj->set("account_name", std::string("ghost"));
  EXPECT_EQ(rovid_uve::cli::resolve_api_url_from_context(obj.get()), std::nullopt);
  EXPECT_EQ(rovid_uve::cli::resolve_api_url_from_context(static_cast<const rovid_uve::cli::Context*>(nullptr)),
            "https://act.example");
  rovid_uve::cli::ContextGetters getters{.get_api_url = [] { return Opt(" https://getter.example"); },
                                         .get_account_name = [] { return Opt("ghost"); }};
  EXPECT_EQ(rovid_uve::cli::resolve_api_url_from_context(obj.get(), getters), "https://getter.example");
  getters.get_api_url = [] { return Opt(); };
  EXPECT_EQ(rovid_uve::cli::resolve_api_url_from_context(obj.get(), getters), std::nullopt);
}

TEST(UrlOrigin, Forms) {
  using rovid_uve::cli::detail::url_origin;
  EXPECT_EQ(url_origin("https://A.example/x?y"), "https://a.example:443");
  EXPECT_EQ(url_origin("http://a.example:8080"), "http://a.example:8080");
  EXPECT_EQ(url_origin("http://user:pw@a.example/"), "http://a.example:80");
  EXPECT_EQ(url_origin("http://[::1]:9/"), "http://[::1]:9");
  EXPECT_EQ(url_origin("a.example"), std::nullopt);
  EXPECT_EQ(url_origin("https:///path"), std::nullopt);
}

}  // namespace
