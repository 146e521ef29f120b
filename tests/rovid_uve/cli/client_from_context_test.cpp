// The client a command gets from its context: credentials, the missing
// credentials error and the order of the time-out sources.
#include <gtest/gtest.h>

#include <any>
#include <memory>

#include "account_test_support.hpp"
#include "base/env.hpp"
#include "console/io.hpp"
#include "rovid_uve/cli/account_store.hpp"
#include "rovid_uve/cli/auth.hpp"
#include "rovid_uve/cli/core/client.hpp"
#include "rovid_uve/cli/core/context.hpp"
#include "rovid_uve/cli/core/rendering.hpp"

namespace {

using base::env::ScopedVar;
using rovid_uve::cli::CommandError;
using rovid_uve::cli::Context;
using rovid_uve::cli::get_client;

class ClientFromContext : public ::testing::Test {
 protected:
  ClientFromContext() { ctx.obj = std::make_shared<rovid_uve::cli::ContextObject>(); }

  void add_active() { rovid_uve::cli::AccountStore().add_account("act", "https://act.example", "key-act"); }

  std::string missing_error() {
    try {
      get_client(&ctx);
    } catch (const CommandError& error) {
      return error.what();
    }
    return "<client built>";
  }

  zid_test::ScratchConfig scratch;
  ScopedVar url_var{"ZID_API_URL", std::nullopt};
  ScopedVar key_var{"ZID_API_KEY", "ignored"};
  ScopedVar timeout_var{"ZID_TIMEOUT", std::nullopt};
  base::ScopedOverride<bool> warned{rovid_uve::cli::detail::env_warning_emitted(), true};
  rovid_uve::cli::Command command{.name = "zid"};
  Context ctx{command, "zid", nullptr, std::make_shared<console::StringIO>()};
};

TEST_F(ClientFromContext, ExplicitCredentialsNeedNoAccount) {
  ctx.obj->set("api_url", std::string("https://x.example"));
  ctx.obj->set("api_key", std::string("kx"));
  const auto client = get_client(&ctx);
  EXPECT_EQ(client->api_url(), "https://x.example");
  EXPECT_EQ(client->api_key(), "kx");
  EXPECT_EQ(client->timeout(), 30.0);
  EXPECT_NE(get_client(&ctx).get(), client.get());
}

TEST_F(ClientFromContext, AccountValuesFillWhatIsNotGiven) {
  add_active();
  ctx.obj->set("api_url", std::string("https://act.example/v2"));
  const auto client = get_client(&ctx);
  EXPECT_EQ(client->api_url(), "https://act.example/v2");
  EXPECT_EQ(client->api_key(), "key-act");
  Context bare{command, "zid"};
  EXPECT_EQ(get_client(&bare)->api_key(), "key-act");
  EXPECT_EQ(get_client(nullptr)->api_url(), "https://act.example");
}

// The spinner guard hands out the same client; without credentials it fails
// before any spinner exists.
TEST_F(ClientFromContext, ClientWithSpinner) {
  ctx.obj->set("api_url", std::string("https://x.example"));
  ctx.obj->set("api_key", std::string("kx"));
  {
    const rovid_uve::cli::ClientWithSpinner guard(&ctx, "Working...");
    EXPECT_EQ(guard.client().api_key(), "kx");
    EXPECT_EQ(guard.status(), nullptr);  // not a terminal: no spinner
  }
  ctx.obj->set("api_key", std::string(""));
  EXPECT_THROW(rovid_uve::cli::ClientWithSpinner(&ctx, "Working..."), CommandError);
}

TEST_F(ClientFromContext, MissingCredentialsNameTheNextStep) {
  ctx.obj->set("api_url", std::string(""));
  ctx.obj->set("api_key", std::string(""));
  EXPECT_EQ(missing_error(), "Missing api_url/api_key. Run `zid accounts add` to add an account profile.");
  rovid_uve::cli::SlashSessionBinding palette(ctx, std::string("session"));
  EXPECT_EQ(missing_error(), "Missing api_url/api_key. Run `/login` to add an account profile.");
}

TEST_F(ClientFromContext, NamedAccountThatDoesNotExist) {
  add_active();
  ctx.obj->set("account_name", std::string("ghost"));
  EXPECT_EQ(missing_error(), "Account 'ghost' not found. Run 'zid accounts list' to see available accounts.");
}

struct TimeoutRow {
  std::any context;     // empty any: key absent
  bool context_present;
  std::optional<std::string> env;
  const char* file_timeout;  // YAML text, nullptr: no key
  double want;
};

TEST_F(ClientFromContext, TimeoutSourcesInOrder) {
  add_active();
  const TimeoutRow rows[] = {
      {45, true, "12.5", "20", 45.0},
      {0.0, true, "12.5", "20", 30.0},
      {std::string("7.5"), true, std::nullopt, nullptr, 7.5},
      {std::any(), true, "12.5", "20", 12.5},  // a None in the context counts as not given
      {std::any(), false, "12.5", "20", 12.5},
      {std::any(), false, "0", "20", 20.0},
      {std::any(), false, "", "20", 20.0},
      {std::any(), false, "0.0", "20", 30.0},
      {std::any(), false, " 3e1 ", "20", 30.0},
      {std::any(), false, "soon", "20", 20.0},
      {std::any(), false, std::nullopt, nullptr, 30.0},
      {std::any(), false, std::nullopt, "null", 30.0},
      {std::any(), false, std::nullopt, "'8'", 8.0},
      {std::any(), false, std::nullopt, "0", 30.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file_timeout ? row.file_timeout : "(no file timeout)");
    if (row.context_present) ctx.obj->set("timeout", row.context);
    else ctx.obj->erase("timeout");
    ScopedVar env("ZID_TIMEOUT", row.env);
    base::Json config = rovid_uve::cli::AccountStore().load_config();
    if (row.file_timeout) config["timeout"] = base::yaml_loads(row.file_timeout);
    else config.erase("timeout");
    rovid_uve::cli::AccountStore().save_config_updates(config);
    EXPECT_EQ(get_client(&ctx)->timeout(), row.want);
  }
}

TEST_F(ClientFromContext, TimeoutThatIsNoNumberReachesTheCaller) {
  add_active();
  ctx.obj->set("timeout", std::string("soon"));
  EXPECT_THROW(get_client(&ctx), base::ValueError);
}

}  // namespace
