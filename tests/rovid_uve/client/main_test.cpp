// The public client: construction from arguments, the environment and a
// .env file; one session for every sub-client, also after a time-out
// change; the connectivity probe's outcomes; audio sessions.
#include "rovid_uve/client/main.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "rovid_uve/client/agent_runs.hpp"
#include "rovid_uve/client/fake_timing.hpp"
#include "support/loopback_server.hpp"
#include "support/silent_listener.hpp"
#include "support/temp_dir.hpp"

namespace {

using base::Json;
using base::env::ScopedVar;
using namespace rovid_uve;
using zid_test::Reply;

class ClientTest : public ::testing::Test {
 protected:
  BaseClientOptions options(std::optional<std::string> url, std::optional<std::string> key) {
    return {.api_url = std::move(url),
            .api_key = std::move(key),
            .env_file = dir_.path() / ".env",
            .timing = zid_test::fake_timing(clock_)};
  }
  zid_test::LoopbackServer server_;
  zid_test::TempDir dir_{"zid-client"};
  ScopedVar url_var_{"ZID_API_URL", std::nullopt};
  ScopedVar key_var_{"ZID_API_KEY", std::nullopt};
  std::shared_ptr<zid_test::FakeClock> clock_ = std::make_shared<zid_test::FakeClock>();
};

TEST_F(ClientTest, CredentialsFromArgumentsEnvironmentAndDotEnv) {
  server_.on("GET", "/agents/", Reply::json({{"success", true}, {"data", Json::array()}}));
  Client from_args(options(server_.url(), "arg-key"));
  from_args.list_agents();
  EXPECT_EQ(server_.last_request().header("X-API-Key"), "arg-key");
  {
    ScopedVar url("ZID_API_URL", server_.url());
    ScopedVar key("ZID_API_KEY", "env-key");
    Client from_env(options(std::nullopt, std::nullopt));
    from_env.agents.list_agents();
    EXPECT_EQ(server_.last_request().header("X-API-Key"), "env-key");
  }
  std::ofstream(dir_.path() / ".env") << "ZID_API_URL=" << server_.url() << "\nZID_API_KEY=dotenv-key\n";
  Client from_file(options(std::nullopt, std::nullopt));
  from_file.list_agents();
  EXPECT_EQ(server_.last_request().header("X-API-Key"), "dotenv-key");
}

TEST_F(ClientTest, OneSessionForEverySubClientAlsoAfterATimeoutChange) {
  Client client(options(server_.url(), "k"));
  const auto session = client.http_session();
  ASSERT_TRUE(session);
  for (const BaseClient* sub : {static_cast<const BaseClient*>(&client.agents), static_cast<const BaseClient*>(&client.tools),
                                static_cast<const BaseClient*>(&client.mcps), static_cast<const BaseClient*>(&client.schedules),
                                static_cast<const BaseClient*>(&client.hitl)}) {
    EXPECT_EQ(sub->http_session(), session);
    EXPECT_EQ(sub->api_key(), "k");
  }
  // The agent client's own sub-clients join the same session.
  ToolClient& lazy_tools = client.agents._get_tool_client();
  AgentRunsClient& lazy_runs = client.agents.runs();

  client.set_timeout(60);
  const auto replaced = client.http_session();
  EXPECT_NE(replaced, session);
  EXPECT_TRUE(session->is_closed());
  EXPECT_EQ(client.timeout(), 60);
  for (const BaseClient* sub : {static_cast<const BaseClient*>(&client.agents), static_cast<const BaseClient*>(&client.tools),
                                static_cast<const BaseClient*>(&client.mcps), static_cast<const BaseClient*>(&client.schedules),
                                static_cast<const BaseClient*>(&client.hitl)}) {
    EXPECT_EQ(sub->http_session(), replaced);
    EXPECT_EQ(sub->timeout(), 60);
  }
  EXPECT_EQ(lazy_tools.http_session(), replaced);
  EXPECT_EQ(lazy_runs.http_session(), replaced);
  server_.on("GET", "/tools/", Reply::json({{"success", true}, {"data", Json::array()}}));
  EXPECT_TRUE(lazy_tools.find_tools("x").empty());
}

TEST_F(ClientTest, DiagnosticsOutcomes) {
  struct Case {
    int status;
    DiagnosticsStatus outcome;
    const char* code;
    bool retryable;
  };
  const Case cases[] = {
      {401, DiagnosticsStatus::AUTH_ERROR, "SDK_AUTH_FAILED", false},
      {403, DiagnosticsStatus::AUTH_ERROR, "SDK_PERMISSION_DENIED", false},
      {404, DiagnosticsStatus::READINESS_ERROR, "SDK_UNKNOWN_ERROR", false},
      {408, DiagnosticsStatus::READINESS_ERROR, "SDK_TIMEOUT", true},
      {429, DiagnosticsStatus::READINESS_ERROR, "SDK_RATE_LIMITED", true},
      {500, DiagnosticsStatus::UNHEALTHY, "SDK_SERVER_ERROR", true},
      {504, DiagnosticsStatus::UNHEALTHY, "SDK_TIMEOUT", true},
  };
  Client client(options(server_.url(), "k"));
  server_.on("GET", "/health-check", Reply::json({{"status", "ok"}}).with_header("x-request-id", " req-1 "));
  DiagnosticsResult healthy = client.probe_diagnostics();
  EXPECT_EQ(healthy.status, DiagnosticsStatus::HEALTHY);
  EXPECT_EQ(healthy.message, "API is healthy");
  EXPECT_EQ(healthy.request_id, "req-1");
  EXPECT_EQ(healthy.probe, "/health-check");
  EXPECT_FALSE(healthy.error_code);
  EXPECT_TRUE(client.ping());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    server_.on("GET", "/health-check", Reply::json({{"detail", "no"}}, c.status));
    const DiagnosticsResult r = client.probe_diagnostics();
    EXPECT_EQ(r.status, c.outcome);
    EXPECT_EQ(r.error_code, c.code);
    EXPECT_EQ(r.retryable, c.retryable);
    EXPECT_GE(r.latency_ms, 0.0);
    EXPECT_FALSE(client.ping());
  }
  Client nowhere(options("http://127.0.0.1:" + std::to_string(zid_test::closed_port()), "k"));
  const DiagnosticsResult refused = nowhere.probe_diagnostics();
  EXPECT_EQ(refused.status, DiagnosticsStatus::TRANSPORT_ERROR);
  EXPECT_EQ(refused.error_code, "SDK_NETWORK_UNREACHABLE");
  EXPECT_TRUE(refused.retryable);
}

TEST_F(ClientTest, ForwardsReachTheSubClients) {
  Client client(options(server_.url(), "k"));
  server_.on("GET", "/agents/a1", Reply::json({{"success", true}, {"data", Json{{"id", "a1"}, {"name", "n"}}}}));
  EXPECT_EQ(client.get_agent("a1").name, "n");
  server_.on("GET", "/tools/t1", Reply::json({{"success", true}, {"data", Json{{"id", "t1"}, {"name", "calc"}}}}));
  EXPECT_EQ(client.get_tool("t1").name, "calc");
  server_.on("GET", "/mcps/m1", Reply::json({{"success", true}, {"data", Json{{"id", "m1"}, {"name", "docs"}}}}));
  EXPECT_EQ(client.get_mcp("m1").name, "docs");
  server_.on("DELETE", "/mcps/m1", Reply::status_only(204));
  client.delete_mcp("m1");
  EXPECT_EQ(server_.last_request().method, "DELETE");
  server_.on("POST", "/mcps/connect", Reply::json({{"success", true}, {"data", Json{{"status", "connected"}}}}));
  EXPECT_EQ(client.test_mcp_connection(Json{{"transport", "http"}, {"config", Json{{"url", "u"}}}})["status"], "connected");
}

TEST(AudioSessions, NoImplementationIsRegisteredByDefault) {
  const auto message_of = [](const AudioSessionArgs& args, const AudioImplementation& impl) {
    try {
      create_audio_session(args, impl);
    } catch (const base::ValueError& e) {
      return std::string(e.what());
    }
    return std::string("<no error>");
  };
  EXPECT_EQ(message_of({}, {}),
            "Audio implementation must be specified (e.g. implementation='livekit'). No default is provided to ensure "
            "explicit transport selection.");
  EXPECT_EQ(message_of({.config = Json{{"provider", "livekit"}}}, {}),
            "Audio implementation must be specified (e.g. implementation='livekit'). No default is provided to ensure "
            "explicit transport selection.");
  EXPECT_EQ(message_of({}, std::string("livekit")), "Unknown audio implementation 'livekit'. Available: ");
  struct Echo : AudioSession {};
  register_audio_implementation(" Echo-Test ", [](const AudioSessionArgs&) { return std::make_unique<Echo>(); });
  EXPECT_NE(create_audio_session({.config = Json{{"provider", "ECHO-test"}}}), nullptr);
  EXPECT_EQ(message_of({}, std::string("other")), "Unknown audio implementation 'other'. Available: echo-test");
}

}  // namespace
