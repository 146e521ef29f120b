// The asynchronous run against the loopback platform: the request it makes,
// the events it hands over, its deadline and its refusals.
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "http/errors.hpp"
#include "rovid_uve/client/agents.hpp"
#include "rovid_uve/client/detail/agents_run_internal.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/hitl/remote.hpp"
#include "support/loopback_server.hpp"
#include "support/outcome.hpp"
#include "support/temp_dir.hpp"

namespace {

using base::Json;
using namespace rovid_uve;
using zid_test::Reply;

std::vector<Json> drain(AgentRunEventStream& stream) {
  std::vector<Json> out;
  for (const Json& item : stream) out.push_back(item);
  return out;
}

class AsyncRunTest : public ::testing::Test {
 protected:
  void serve(std::vector<std::string> pieces, double pause = 0.0) {
    server_.on("POST", "/agents/a1/run", Reply::sse(std::move(pieces), pause));
  }
  zid_test::LoopbackServer server_;
  AgentClient client_{{.api_url = server_.url(), .api_key = "k", .load_env = false}};
};

TEST_F(AsyncRunTest, HandsOverEveryDecodedEventUpToTheEndOfTheStream) {
  serve({"data: {\"content\": \"Hel\", \"metadata\": {\"kind\": \"token\"}}\n\n", "data: not json\n\n",
         "data: 42\n\n", "data: {\"event_type\": \"final_response\", \"content\": \"Hello\"}\n\n",
         "data: {\"event_type\": \"error\"}\n\n", "data: {\"metadata\": {\"kind\": \"usage\"}}\n\n"});
  base::logging::Capture log("rovid_uve.agents");
  auto stream = client_.arun_agent("a1", "hi");
  const std::vector<Json> items = drain(*stream);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0]["content"], "Hel");
  EXPECT_EQ(items[1], Json(42));
  EXPECT_EQ(items[2]["event_type"], "final_response");
  EXPECT_EQ(items[3]["event_type"], "error");
  EXPECT_EQ(items[4]["metadata"]["kind"], "usage");
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Non-JSON SSE fragment skipped"});

  const auto request = server_.last_request();
  EXPECT_EQ(request.path, "/agents/a1/run");
  EXPECT_EQ(request.header("Accept"), "text/event-stream");
  EXPECT_EQ(request.header("X-API-Key"), "k");
  EXPECT_EQ(request.body, R"({"input": "hi", "stream": true})");
}

TEST_F(AsyncRunTest, NothingIsSentBeforeTheFirstEventIsAskedFor) {
  serve({"data: {\"content\": \"x\"}\n\n"});
  auto stream = client_.arun_agent("a1", "hi");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_EQ(drain(*stream).size(), 1u);
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(AsyncRunTest, RefusalsComeFromTheFirstRequestAndSendNothing) {
  BaseClient hitl_client({.api_url = server_.url(), .api_key = "k", .load_env = false});
  RemoteHITLHandler handler(hitl_client, {.auto_approve = true});
  const std::string hitl_message =
      "NotImplementedError: Async HITL support is currently deferred. Please use the synchronous run_agent() "
      "method with hitl_handler.";
  const std::string export_message =
      "ValueError: Transcript export is not supported for async runs in MVP. Use Agent.run(..., export=True) "
      "instead.";
  struct Case {
    ArunAgentOptions options;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({{.hitl_handler = &handler}, hitl_message});
  cases.push_back({{.hitl_handler = &handler, .export_transcript = true}, hitl_message});
  cases.push_back({{.export_transcript = true}, export_message});
  cases.push_back({{.export_transcript = false, .export_dir = std::filesystem::path("")}, export_message});
  cases.push_back({{.runtime_config = Json{{"filesystem", {{"secret_env", {{"A", "b"}}}}}}},
                   "ValueError: runtime_config['filesystem']['secret_env'] is not supported in runtime_config"});
  for (auto& c : cases) {
    auto stream = client_.arun_agent("a1", "hi", std::move(c.options));
    EXPECT_EQ(zid_test::typed_error_of([&] { stream->next(); }), c.error);
    EXPECT_EQ(stream->next(), std::nullopt);
  }
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(AsyncRunTest, ExtraFieldsTravelInTheJsonBodyAfterInputAndStream) {
  serve({});
  auto stream = client_.arun_agent(
      "a1", "hi",
      {.runtime_config = Json{{"tool_configs", Json::object()}},
       .vx_connectors_token = "tok",
       .kwargs = Json{{"stream", false}, {"timeout", 120}, {"agent_name", "bot"}, {"chat_history", nullptr}}});
  drain(*stream);
  EXPECT_EQ(server_.last_request().body,
            R"({"input": "hi", "stream": false, "timeout": 120, "agent_name": "bot", "chat_history": null, )"
            R"("vx_connectors_token": "tok", "runtime_config": {"tool_configs": {}}})");
}

TEST_F(AsyncRunTest, FilesMakeAMultipartFormWithOnlyTheOptionalRunFields) {
  zid_test::TempDir dir;
  const auto file = dir.path() / "notes.txt";
  std::ofstream(file) << "abc";
  serve({});
  auto stream = client_.arun_agent(
      "a1", "hi",
      {.files = std::vector<UploadFile>{file.string()},
       .vx_connectors_token = "tok",
       .kwargs = Json{{"chat_history", Json::array({{{"role", "user"}, {"content", "é"}}})},
                      {"pii_mapping", nullptr},
                      {"enable_pii", true},
                      {"timeout", 120},
                      {"agent_name", "bot"}}});
  drain(*stream);
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& part : server_.last_request().multipart()) fields.emplace_back(part.name, part.body);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"input", "hi"},
      {"message", "hi"},
      {"stream", "true"},
      {"chat_history", R"([{"role": "user", "content": "\u00e9"}])"},
      {"vx_connectors_token", "tok"},
      {"enable_pii", "true"},
      {"files", "abc"}};
  EXPECT_EQ(fields, expected);
}

TEST(AsyncRunTimeouts, FollowTheRunsOwnTimeoutRule) {
  struct Case {
    Json request_timeout;
    Json kwargs;
    double deadline;
    std::string deadline_text;
    Json timeout_seconds;
  };
  const std::vector<Case> cases = {
      {nullptr, Json::object(), 86400, "86400", 86400},
      {nullptr, Json{{"timeout", 120}}, 120, "120", 120},
      {15, Json{{"timeout", 120}}, 15, "15", 120},
      {0, Json{{"timeout", 120}}, 120, "120", 120},
      {0, Json::object(), 86400, "86400", 86400},
      {nullptr, Json{{"timeout", nullptr}}, 86400, "86400", nullptr},
      {30.0, Json::object(), 30, "30.0", 86400},
  };
  for (const auto& c : cases) {
    const auto t = detail::async_run_timeouts(c.request_timeout, c.kwargs);
    EXPECT_EQ(t.deadline_seconds, c.deadline) << c.kwargs;
    EXPECT_EQ(base::pytext::text_form(t.deadline_text), c.deadline_text);
    EXPECT_EQ(t.timeout_seconds, c.timeout_seconds);
  }
}

// The default deadline is the run's (a day), not the client's 30-second
// request time-out: a run that stays quiet for longer than the client's
// time-out still ends normally.
TEST_F(AsyncRunTest, TheDefaultDeadlineOutlastsTheClientsRequestTimeout) {
  AgentClient short_client({.api_url = server_.url(), .api_key = "k", .timeout = 0.3, .load_env = false});
  serve({"data: {\"content\": \"a\"}\n\n", "data: {\"content\": \"b\"}\n\n"}, 0.6);
  auto stream = short_client.arun_agent("a1", "hi");
  const auto items = drain(*stream);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]["content"], "b");
}

TEST_F(AsyncRunTest, ASilentPlatformEndsInTheDeadlinesTimeOut) {
  server_.on("POST", "/agents/a1/run", Reply::streamed({{"", 0, std::make_shared<zid_test::Gate>()}},
                                                       "text/event-stream"));
  auto stream = client_.arun_agent("a1", "hi", {.request_timeout = 1});
  const auto started = std::chrono::steady_clock::now();
  try {
    stream->next();
    FAIL() << "no time-out";
  } catch (const http::TimeoutException& e) {
    EXPECT_EQ(std::string(e.what()), "Request timed out after 1s");
    EXPECT_NE(e.cause(), nullptr);
    EXPECT_EQ(dynamic_cast<const AgentTimeoutError*>(&e), nullptr);
  }
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(waited, 0.9);
  EXPECT_LT(waited, 3.0);
}

TEST_F(AsyncRunTest, AnErrorStatusRaisesBeforeAnyEvent) {
  server_.on("POST", "/agents/a1/run", Reply::json({{"detail", "no such agent"}}, 404));
  auto stream = client_.arun_agent("a1", "hi");
  EXPECT_EQ(zid_test::typed_error_of([&] { stream->next(); }).rfind("NotFoundError: ", 0), 0u);
}

TEST_F(AsyncRunTest, StoppingEarlyReleasesTheResponseAndTheFiles) {
  zid_test::TempDir dir;
  const auto file = dir.path() / "a.txt";
  std::ofstream(file) << "x";
  auto gate = std::make_shared<zid_test::Gate>();
  server_.on("POST", "/agents/a1/run",
             Reply::streamed({{"data: {\"content\": \"one\"}\n\n"}, {"data: {\"content\": \"two\"}\n\n", 0, gate}},
                             "text/event-stream"));
  auto stream = client_.arun_agent("a1", "hi", {.files = std::vector<UploadFile>{file.string()}});
  EXPECT_EQ((*stream->next())["content"], "one");
  const auto started = std::chrono::steady_clock::now();
  stream->close();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 2.0);
  EXPECT_EQ(stream->next(), std::nullopt);
  gate->open();
}

}  // namespace
