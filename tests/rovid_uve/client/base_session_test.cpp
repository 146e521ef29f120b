#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "base/fs.hpp"
#include "base/logging.hpp"
#include "rovid_uve/_version.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/client/rest_client.hpp"
#include "rovid_uve/client/detail/session_security.hpp"
#include "rovid_uve/client/fake_timing.hpp"
#include "rovid_uve/client/mtls.hpp"
#include "rovid_uve/client/mtls_env.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_pki.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using namespace rovid_uve;
using zid_test::RestClient;
using base::env::ScopedVar;
using zid_test::LoopbackServer;
using zid_test::Reply;

// Keeps the environment and any .env file out of the way of each test.
class BaseSessionTest : public ::testing::Test {
 protected:
  zid_test::MtlsEnv mtls_;  // off
  ScopedVar url_var_{"ZID_API_URL", std::nullopt};
  ScopedVar key_var_{"ZID_API_KEY", std::nullopt};
  zid_test::TempDir tmp_{"base-session"};
  std::filesystem::path dir_ = tmp_.path();
  std::filesystem::path env_file_ = dir_ / ".env";

  BaseClientOptions options(std::optional<std::string> url, std::optional<std::string> key) {
    return {.api_url = std::move(url), .api_key = std::move(key), .env_file = env_file_};
  }
};

TEST_F(BaseSessionTest, TimeoutComponents) {
  RestClient client(options("http://127.0.0.1:9", "k"));
  EXPECT_EQ(client.timeout(), 30.0);
  struct Row {
    double t, connect, read, write, pool;
  };
  for (const Row& row : {Row{10, 10, 10, 10, 10}, Row{30, 30, 30, 30, 30}, Row{120, 30, 120, 30, 120}}) {
    const auto settings = client.session_options(row.t);
    EXPECT_EQ(settings.timeout, (http::Timeout{row.connect, row.read, row.write, row.pool, std::nullopt})) << row.t;
    EXPECT_TRUE(settings.follow_redirects);
    EXPECT_FALSE(settings.http2);
    EXPECT_EQ(settings.limits.max_connections, 100);
    EXPECT_EQ(settings.limits.max_keepalive_connections, 10);
  }
  EXPECT_EQ(client.http_session()->timeout(), (http::Timeout{30, 30, 30, 30, std::nullopt}));
}

TEST_F(BaseSessionTest, HeadersAndBaseUrlPath) {
  LoopbackServer server;
  server.on("GET", "/api/language-models/", Reply::json(base::Json::array()));
  for (const std::string& base : {server.url("/api"), server.url("/api/")}) {
    RestClient client(options(base, "secret-key"));
    client.request("GET", "/language-models/");
    const auto seen = server.last_request();
    EXPECT_EQ(seen.path, "/api/language-models/") << base;
    EXPECT_EQ(seen.header("X-API-Key"), "secret-key");
    EXPECT_EQ(seen.header("User-Agent"), "rovid-uve/" + version());
    EXPECT_FALSE(seen.has_header("Content-Type"));
  }
}

TEST_F(BaseSessionTest, CredentialPrecedence) {
  ScopedVar url("ZID_API_URL", "http://env-host");
  ScopedVar key("ZID_API_KEY", "env-key");
  {
    RestClient client(options("", std::nullopt));
    EXPECT_EQ(client.api_url(), "http://env-host");
    EXPECT_EQ(client.api_key(), "env-key");
  }
  {
    RestClient client(options("http://arg-host", "arg-key"));
    EXPECT_EQ(client.api_url(), "http://arg-host");
    EXPECT_EQ(client.api_key(), "arg-key");
  }
  {
    auto opts = options(std::nullopt, std::nullopt);
    opts.load_env = false;
    RestClient client(opts);
    EXPECT_EQ(client.api_url(), "http://env-host");
  }
}

TEST_F(BaseSessionTest, MissingCredentials) {
  base::logging::Capture capture("rovid_uve.client", base::logging::DEBUG);
  struct Row {
    std::optional<std::string> url, key;
    const char* error;
    const char* log;
  };
  const Row rows[] = {
      {std::nullopt, std::nullopt, "ZID_API_URL not found", "ZID_API_URL not found in environment or parameters"},
      {"http://h", "", "ZID_API_KEY not found", "ZID_API_KEY not found in environment or parameters"},
  };
  for (const auto& row : rows) {
    capture.clear();
    EXPECT_THAT([&] { RestClient client(options(row.url, row.key)); },
                ThrowsMessage<base::ValueError>(StrEq(row.error)));
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].level, base::logging::ERROR);
    EXPECT_EQ(capture.entries()[0].message, row.log);
  }
}

TEST_F(BaseSessionTest, DotEnvLoadedOnlyWhenSomethingIsMissing) {
  base::fs::write_file_atomic(env_file_, "ZID_API_URL=http://from-dotenv\nZID_API_KEY=dotenv-key\n", 0600);
  {
    RestClient client(options("http://arg", "arg-key"));
    EXPECT_FALSE(base::env::is_set("ZID_API_URL"));
  }
  {
    auto opts = options(std::nullopt, "arg-key");
    opts.load_env = false;
    EXPECT_THROW(RestClient client(opts), base::ValueError);
    EXPECT_FALSE(base::env::is_set("ZID_API_URL"));
  }
  {
    RestClient client(options(std::nullopt, "arg-key"));
    EXPECT_EQ(client.api_url(), "http://from-dotenv");
    EXPECT_EQ(client.api_key(), "arg-key");
  }
  {
    ScopedVar url("ZID_API_URL", "http://already-set");
    RestClient client(options(std::nullopt, std::nullopt));
    EXPECT_EQ(client.api_url(), "http://already-set");
  }
}

TEST_F(BaseSessionTest, LogsNeitherKeyNorUrlCredentials) {
  base::logging::Capture capture("rovid_uve", base::logging::DEBUG);
  RestClient client(options("http://user:pw@127.0.0.1:9/api", "top-secret"));
  const auto messages = capture.messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Initializing client with API URL: http://127.0.0.1:9/api");
  for (const auto& message : messages) EXPECT_EQ(message.find("top-secret"), std::string::npos) << message;
  EXPECT_EQ(redact_url_credentials("https://a:b@h:1/p?q=x@y"), "https://h:1/p?q=x@y");
  EXPECT_EQ(redact_url_credentials("https://h/p@x"), "https://h/p@x");
}

TEST_F(BaseSessionTest, SubClientSharesAndNeverCloses) {
  RestClient parent(options("http://127.0.0.1:9", "k"));
  base::logging::Capture capture("rovid_uve.client", base::logging::DEBUG);
  RestClient child({.api_url = "http://other", .api_key = "other", .timeout = 5.0, .parent_client = &parent});
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Adopting parent client configuration"});
  EXPECT_EQ(child.api_url(), "http://127.0.0.1:9");
  EXPECT_EQ(child.api_key(), "k");
  EXPECT_EQ(child.timeout(), 30.0);
  EXPECT_EQ(child.http_session(), parent.http_session());
  EXPECT_FALSE(child.owns_session());

  child.close();
  EXPECT_FALSE(parent.http_session()->is_closed());
  child.set_timeout(3.0);
  EXPECT_EQ(child.timeout(), 3.0);
  EXPECT_EQ(parent.http_session()->timeout().read, 30.0);

  const auto old_session = parent.http_session();
  parent.set_timeout(60.0);
  EXPECT_TRUE(old_session->is_closed());
  EXPECT_EQ(parent.http_session()->timeout().read, 60.0);
  EXPECT_EQ(child.http_session(), parent.http_session());  // the child sees the new session

  parent.close();
  parent.close();  // harmless
  EXPECT_TRUE(parent.http_session()->is_closed());
}

TEST_F(BaseSessionTest, ClosedSessionIsRebuiltForTheWholeFamily) {
  LoopbackServer server;
  server.on("GET", "/ping", Reply::json({{"ok", true}}));
  RestClient parent(options(server.url(), "k"));
  RestClient child({.parent_client = &parent});
  parent.close();

  base::logging::Capture capture("rovid_uve.client", base::logging::DEBUG);
  EXPECT_EQ(parent.request("GET", "/ping"), base::Json({{"ok", true}}));
  EXPECT_EQ(capture.messages().front(), "HTTP client was closed, recreating");
  EXPECT_FALSE(parent.http_session()->is_closed());
  EXPECT_EQ(child.request("GET", "/ping"), base::Json({{"ok", true}}));

  // Without any session: the owner builds one, a sub-client does not.
  parent.set_http_session(nullptr);
  child.ensure_session_alive();
  EXPECT_EQ(child.http_session(), nullptr);
  parent.ensure_session_alive();
  ASSERT_NE(parent.http_session(), nullptr);
  EXPECT_EQ(parent.http_session()->timeout().read, 30.0);
}

TEST_F(BaseSessionTest, ScopeClosesOnFailure) {
  RestClient client(options("http://127.0.0.1:9", "k"));
  try {
    auto scope = client.scoped();
    EXPECT_EQ(&*scope, &client);
    throw std::runtime_error("boom");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "boom");
  }
  EXPECT_TRUE(client.http_session()->is_closed());
}

}  // namespace

namespace {

using zid_test::TestPki;

// Mutual TLS: the session of a client presents the certificate of the
// profile that covers its URL.
using BaseSessionMtls = zid_test::MtlsTest;

TEST_F(BaseSessionMtls, PresentsTheProfileCertificate) {
  auto server = LoopbackServer::https(/*require_client_cert=*/true);
  server->on("GET", "/ping", Reply::json({{"ok", true}}));
  mtls_.set("true", zid_test::mtls_profiles_json({}, {{"base_url", server->url()}}));
  RestClient client({.api_url = server->url(), .api_key = "k", .load_env = false});
  EXPECT_EQ(client.request("GET", "/ping"), base::Json({{"ok", true}}));
  EXPECT_EQ(server->last_request().client_cert_subject, "zid-test-client");

  // An invalid configuration stops the construction.
  mtls_.set("1", std::nullopt);
  EXPECT_THROW(RestClient({.api_url = server->url(), .api_key = "k", .load_env = false}), MTLSConfigError);

  // Without mutual TLS the handshake fails, which is a connect failure.
  mtls_.set(std::nullopt);
  auto clock = std::make_shared<zid_test::FakeClock>();
  RestClient plain({.api_url = server->url(), .api_key = "k", .load_env = false,
                    .timing = zid_test::fake_timing(clock)});
  EXPECT_THROW(plain.request("GET", "/ping"), NetworkError);
}

// A profile certificate issued by an intermediate CA reaches a server that
// trusts only the root: the intermediate in the profile's certificate file
// is sent with it.
TEST_F(BaseSessionMtls, PresentsAProfileCertificateWithItsIntermediate) {
  auto server = LoopbackServer::https(/*require_client_cert=*/true);
  server->on("GET", "/ping", Reply::json({{"ok", true}}));
  const auto& pki = TestPki::get();
  const base::Json chained = {{"client_cert_path", pki.chained_client_fullchain},
                              {"client_key_path", pki.chained_client_key}};
  mtls_.set("true", zid_test::mtls_profiles_json(chained, {{"base_url", server->url()}}));
  RestClient client({.api_url = server->url(), .api_key = "k", .load_env = false});
  EXPECT_EQ(client.request("GET", "/ping"), base::Json({{"ok", true}}));
  EXPECT_EQ(server->last_request().client_cert_subject, "zid-test-chained-client");
}

}  // namespace
