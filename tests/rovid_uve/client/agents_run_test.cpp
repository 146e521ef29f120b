// The synchronous run against the loopback platform: its request, the plain
// and the collecting stream paths, approvals, transcript files, failures
// and Ctrl+C.
#include <signal.h>

#include <dirent.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "base/interrupt.hpp"
#include "http/errors.hpp"
#include "rovid_uve/client/agents.hpp"
#include "rovid_uve/client/detail/agents_run_internal.hpp"
#include "rovid_uve/client/main.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/hitl/remote.hpp"
#include "rovid_uve/client/run_stream_fixture.hpp"
#include "support/loopback_server.hpp"
#include "support/outcome.hpp"
#include "support/raw_server.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace {

using base::Json;
using namespace rovid_uve;
using zid_test::KeepingRenderer;
using zid_test::of_kind;
using zid_test::Reply;
using zid_test::sse_pieces;
using zid_test::token;

int thread_count() {
  int n = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (dirent* entry = ::readdir(dir)) n += entry->d_name[0] != '.';
    ::closedir(dir);
  }
  return n;
}

Json final_response(std::string content) { return Json{{"event_type", "final_response"}, {"content", std::move(content)}}; }

class SyncRunTest : public ::testing::Test {
 protected:
  void serve(const std::vector<Json>& events, std::vector<std::pair<std::string, std::string>> headers = {}) {
    Reply reply = Reply::sse(sse_pieces(events));
    for (auto& [name, value] : headers) reply.with_header(name, value);
    server_.on("POST", "/agents/a1/run", reply);
  }
  RunAgentOutput run(RunAgentOptions options = {}) {
    if (std::holds_alternative<RendererSpec>(options.renderer) &&
        std::get<RendererSpec>(options.renderer).value.index() != 1) {
      options.renderer = std::static_pointer_cast<RunRenderer>(renderer_);
    }
    return client_.run_agent("a1", "hi", std::move(options));
  }
  std::string run_text(RunAgentOptions options = {}) { return std::get<std::string>(run(std::move(options))); }

  zid_test::LoopbackServer server_;
  AgentClient client_{{.api_url = server_.url(), .api_key = "k", .load_env = false}};
  std::shared_ptr<KeepingRenderer> renderer_ = std::make_shared<KeepingRenderer>();
};

TEST_F(SyncRunTest, PostsTheMessageAsAStreamAndReturnsTheFinalText) {
  serve({token("Hel"), token("lo"), of_kind("final_response")});
  EXPECT_EQ(run_text({.tty = true, .kwargs = Json{{"timeout", 120}, {"agent_name", "bot"}}}), "Hello");
  const auto request = server_.last_request();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/agents/a1/run");
  EXPECT_EQ(request.header("Accept"), "text/event-stream");
  EXPECT_EQ(request.header("X-API-Key"), "k");
  EXPECT_EQ(request.body, R"({"input": "hi", "stream": true, "timeout": 120, "agent_name": "bot", "tty": true})");
  ASSERT_EQ(renderer_->announced.size(), 1u);
  EXPECT_EQ(renderer_->announced[0]["agent_name"], "bot");
  EXPECT_EQ(renderer_->events.size(), 3u);
  ASSERT_EQ(renderer_->completions.size(), 1u);
  EXPECT_EQ(renderer_->final_text_at_completion, "Hello");
  EXPECT_EQ(renderer_->closes, 0);
}

TEST_F(SyncRunTest, AStreamWithoutTextGivesTheFallback) {
  serve({of_kind("status_update", "thinking"), of_kind("final_response")});
  EXPECT_EQ(run_text(), "No agent response received.");
}

TEST_F(SyncRunTest, FilesMakeAMultipartFormWithoutTty) {
  zid_test::TempDir dir;
  const auto file = dir.path() / "report.csv";
  std::ofstream(file) << "a,b";
  serve({final_response("done")});
  EXPECT_EQ(run_text({.files = std::vector<UploadFile>{file.string()},
                      .tty = true,
                      .vx_connectors_token = "tok",
                      .kwargs = Json{{"chat_history", Json::array({"x"})}, {"pii_mapping", nullptr},
                                     {"enable_pii", false}, {"timeout", 5}}}),
            "done");
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& part : server_.last_request().multipart()) fields.emplace_back(part.name, part.body);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"input", "hi"}, {"message", "hi"}, {"stream", "true"}, {"chat_history", R"(["x"])"},
      {"vx_connectors_token", "tok"}, {"enable_pii", "false"}, {"files", "a,b"}};
  EXPECT_EQ(fields, expected);
}

TEST_F(SyncRunTest, AnEmptyFileListSendsJson) {
  serve({final_response("ok")});
  run_text({.files = std::vector<UploadFile>{}});
  EXPECT_EQ(server_.last_request().body, R"({"input": "hi", "stream": true})");
}

TEST_F(SyncRunTest, AnErrorStatusIsRaisedOnceWithoutRetriesAndClosesTheRenderer) {
  server_.on("POST", "/agents/a1/run", Reply::json({{"detail", "down"}}, 503));
  EXPECT_EQ(zid_test::typed_error_of([&] { run(); }).rfind("ServerError: ", 0), 0u);
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_TRUE(renderer_->events.empty());
  EXPECT_EQ(renderer_->closes, 1);
  EXPECT_TRUE(renderer_->completions.empty());
}

TEST_F(SyncRunTest, BadArgumentsFailBeforeAnythingIsSentOrShown) {
  zid_test::TempDir dir;
  const std::vector<std::pair<RunAgentOptions, std::string>> cases = {
      {{.export_dir = dir.path()}, "ValueError: export_dir can only be used when export=True"},
      {{.runtime_config = Json{{"filesystem", 3}}},
       "ValueError: runtime_config['filesystem'] must be a mapping/object"},
      {{.files = std::vector<UploadFile>{(dir.path() / "missing.txt").string()}},
       "FileNotFoundError: File not found: " + (dir.path() / "missing.txt").string()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zid_test::typed_error_of([&] { run(c.first); }), c.second);
  }
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_TRUE(renderer_->announced.empty());
}

TEST_F(SyncRunTest, AStallBecomesAnAgentTimeoutErrorAndClosesTheRenderer) {
  auto gate = std::make_shared<zid_test::Gate>();
  server_.on("POST", "/agents/a1/run",
             Reply::streamed({{"data: {\"content\": \"a\", \"metadata\": {\"kind\": \"token\"}}\n\n"},
                              {"data: {}\n\n", 0, gate}},
                             "text/event-stream"));
  try {
    run({.kwargs = Json{{"timeout", 1}, {"agent_name", "bot"}}});
    FAIL() << "no time-out";
  } catch (const AgentTimeoutError& e) {
    EXPECT_EQ(std::string(e.what()), "Agent execution timed out after 1 seconds for agent 'bot'");
  }
  gate->open();
  EXPECT_EQ(renderer_->events.size(), 1u);
  EXPECT_EQ(renderer_->closes, 1);
}

TEST(SyncRunDrop, AStreamThatDropsReachesTheCallerAfterTheRendererIsClosed) {
  using Piece = zid_test::RawServer::Piece;
  const std::string first = "data: " + base::dumps(token("partial")) + "\n\n";
  zid_test::RawServer server([&](const std::string&) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx", first.size());
    return std::vector<Piece>{
        {"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"},
        {std::string(size) + "\r\n" + first + "\r\n"},
        {"40\r\ndata: {\"content\": \"cut", 0.05, Piece::Hangup::Close}};
  });
  AgentClient client({.api_url = server.url(""), .api_key = "k", .load_env = false});
  auto renderer = std::make_shared<KeepingRenderer>();
  zid_test::CountingController controller;
  renderer->controller = &controller;
  const std::string error = zid_test::typed_error_of(
      [&] { client.run_agent("a1", "hi", {.renderer = std::static_pointer_cast<RunRenderer>(renderer)}); });
  EXPECT_EQ(error.rfind("RemoteProtocolError: ", 0), 0u) << error;
  EXPECT_EQ(renderer->shown_contents(), std::vector<std::string>{"partial"});
  EXPECT_EQ(renderer->closes, 1);
  EXPECT_EQ(controller.completions, 1);
  EXPECT_TRUE(renderer->completions.empty());
}

TEST_F(SyncRunTest, TraceCollectsUntilTheUsageAfterTheFinalEventAndStillClosesTheRenderer) {
  serve({token("a"), of_kind("usage"), final_response("Answer"), of_kind("status_update", "late"), "not json",
         Json{{"metadata", {{"kind", "usage"}}}, {"usage", {{"input_tokens", 3}, {"output_tokens", 4}}}},
         token("never read")},
        {{"x-request-id", "req-9"}});
  const auto result = std::get<AgentRunResult>(run({.trace = true}));
  EXPECT_EQ(result.text, "Answer");
  EXPECT_EQ(result.request_id, "req-9");
  EXPECT_EQ(result.usage.total_tokens, 7);
  ASSERT_EQ(result.events.size(), 5u);  // the fragment is not kept
  EXPECT_EQ(result.events.back()["metadata"]["kind"], "usage");
  EXPECT_EQ(renderer_->shown_contents(), (std::vector<std::string>{"a", "", "Answer", "late", ""}));
  EXPECT_TRUE(renderer_->completions.empty());
  EXPECT_EQ(renderer_->closes, 1);  // its live display and key reader do not outlive the run
}

TEST_F(SyncRunTest, TraceReadsAtMostFiveEventsAfterTheFinalOne) {
  std::vector<Json> events = {final_response("first")};
  for (int i = 1; i <= 7; ++i) events.push_back(token("t" + std::to_string(i)));
  events[2] = final_response("second");
  serve(events);
  const auto result = std::get<AgentRunResult>(run({.trace = true}));
  EXPECT_EQ(result.events.size(), 6u);
  // Every event read is processed in full: the second final event replaces
  // the text and the tokens after it extend it.
  EXPECT_EQ(result.text, "secondt3t4t5");
  EXPECT_EQ(renderer_->events.size(), 6u);
}

TEST_F(SyncRunTest, ExportWritesATranscriptFileOfTheRun) {
  zid_test::TempDir dir;
  serve({token("Hi"), final_response("Hi there")}, {{"x-request-id", "req-1"}});
  EXPECT_EQ(run_text({.export_transcript = true, .export_dir = dir.path() / "runs"}), "Hi there");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "runs")) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0]);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"source\": \"sdk_remote\""), std::string::npos);
  EXPECT_NE(text.find("\"final_output\": \"Hi there\""), std::string::npos);
  EXPECT_EQ(renderer_->completions.size(), 1u);
}

TEST_F(SyncRunTest, PendingApprovalsAreAnsweredByTheCallbackBeforeTheRunReturns) {
  server_.on("POST", "/agents/hitl/decision", Reply::json(zid_test::envelope({{"ok", true}})));
  const Json approval{{"content", "Needs approval"},
                      {"metadata",
                       {{"kind", "hitl_request"},
                        {"hitl", {{"required", true}, {"decision", "pending"}, {"request_id", "req-approve-1"},
                                  {"timeout_seconds", 30}}},
                        {"tool_info", {{"name", "delete_file"}, {"args", {{"path", "/tmp/x"}}}}}}}};
  serve({approval, final_response("deleted")});
  std::atomic<int> asked{0};
  RemoteHITLHandler handler(client_, {.callback = [&](const HITLRequest& request) {
                                        ++asked;
                                        EXPECT_EQ(request.tool_name, "delete_file");
                                        return HITLResponse{HITLDecision::APPROVED, "fine"};
                                      }});
  EXPECT_EQ(run_text({.hitl_handler = &handler}), "deleted");
  EXPECT_EQ(asked.load(), 1);
  std::vector<Json> decisions;
  for (const auto& r : server_.requests()) {
    if (r.path == "/agents/hitl/decision") decisions.push_back(r.json());
  }
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0]["request_id"], "req-approve-1");
  EXPECT_EQ(decisions[0]["decision"], "approved");
}

TEST_F(SyncRunTest, CtrlCStopsTheStreamAndLeavesNoThreadBehind) {
  // A first run warms the server's (and any sanitizer's) own threads up, so
  // that the count below is the client's alone.
  server_.on("POST", "/agents/warm/run", Reply::sse(sse_pieces({final_response("ok")})));
  client_.run_agent("warm", "hi", {.renderer = std::static_pointer_cast<RunRenderer>(std::make_shared<KeepingRenderer>())});
  auto gate = std::make_shared<zid_test::Gate>();
  server_.on("POST", "/agents/a1/run",
             Reply::streamed({{"data: {\"content\": \"a\", \"metadata\": {\"kind\": \"token\"}}\n\n"},
                              {"data: {}\n\n", 0, gate}},
                             "text/event-stream"));
  zid_test::CountingController controller;
  renderer_->controller = &controller;
  const int threads_before = thread_count();
  std::thread presser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(::getpid(), SIGINT);
  });
  const auto started = std::chrono::steady_clock::now();
  bool interrupted = false;
  try {
    run();
  } catch (const base::KeyboardInterrupt&) {
    interrupted = true;
  }
  presser.join();
  gate->open();
  EXPECT_TRUE(interrupted);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 2.0);
  EXPECT_EQ(renderer_->closes, 1);
  EXPECT_EQ(controller.starts, 1);
  EXPECT_EQ(controller.completions, 1);
  // A joined thread can stay listed for a moment after the join.
  EXPECT_TRUE(zid_test::wait_until([&] { return thread_count() == threads_before; }, std::chrono::seconds(2)))
      << thread_count() << " threads, " << threads_before << " before";
  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);  // the default disposition is back
}

// The asynchronous run hands over exactly the events the synchronous run
// keeps (traced) and shows (plain) for the same stream.
TEST_F(SyncRunTest, TheAsynchronousRunYieldsTheEventsOfTheSynchronousRun) {
  const std::vector<Json> events = {
      Json{{"event_type", "run_info"}, {"model", "gpt-x"}, {"run_id", "r-1"}},
      Json{{"content", ""}, {"metadata", {{"kind", "agent_step"}, {"status", "running"}, {"step_id", "s1"}}}},
      token("The "),
      token("answer é"),
      Json{{"content", "Artifact received: a.txt"}, {"metadata", {{"kind", "artifact"}}}},
      final_response("The answer é"),
      Json{{"metadata", {{"kind", "usage"}}}, {"usage", {{"input_tokens", 10}, {"output_tokens", 2}}}}};
  serve(events);
  auto stream = client_.arun_agent("a1", "hi");
  std::vector<Json> yielded;
  for (const Json& item : *stream) yielded.push_back(item);
  EXPECT_EQ(yielded, events);

  const auto traced = std::get<AgentRunResult>(run({.trace = true}));
  EXPECT_EQ(traced.events, yielded);
  EXPECT_EQ(traced.text, "The answer é");

  renderer_ = std::make_shared<KeepingRenderer>();
  EXPECT_EQ(run_text(), "The answer é");
  const std::vector<Json> up_to_final(yielded.begin(), yielded.end() - 1);
  EXPECT_EQ(renderer_->events, up_to_final);  // what follows the final event only adds usage
}

TEST(SyncRunStopRule, CountsEveryEventAfterTheFirstFinalOne) {
  const Json final_ev = final_response("x");
  const Json usage = of_kind("usage");
  const Json other = token("y");
  struct Case {
    std::optional<Json> parsed;
    bool final_seen;
    int count;
    detail::StopDecision expected;
  };
  const std::vector<Case> cases = {
      {final_ev, false, 0, {false, true, 0}},
      {usage, false, 0, {false, false, 0}},
      {other, true, 0, {false, true, 1}},
      {usage, true, 0, {true, true, 1}},
      {std::nullopt, true, 3, {false, true, 4}},
      {std::nullopt, true, 4, {true, true, 5}},
      {final_ev, true, 4, {true, true, 5}},
  };
  for (const auto& c : cases) {
    const auto d = detail::should_stop_stream(c.parsed, c.final_seen, c.count);
    EXPECT_EQ(d.should_stop, c.expected.should_stop);
    EXPECT_EQ(d.is_final, c.expected.is_final);
    EXPECT_EQ(d.post_final_event_count, c.expected.post_final_event_count);
  }
}

TEST(ClientFacade, RunAgentForwardsToTheAgentClient) {
  zid_test::LoopbackServer server;
  server.on("POST", "/agents/a1/run", Reply::sse(sse_pieces({final_response("hello")})));
  Client client({.api_url = server.url(), .api_key = "k", .load_env = false});
  auto renderer = std::make_shared<KeepingRenderer>();
  EXPECT_EQ(std::get<std::string>(client.run_agent("a1", "hi", {.renderer = std::static_pointer_cast<RunRenderer>(renderer)})),
            "hello");
  const auto traced =
      client.run_agent("a1", "hi", {.renderer = std::static_pointer_cast<RunRenderer>(renderer), .trace = true});
  EXPECT_EQ(std::get<AgentRunResult>(traced).text, "hello");
}

}  // namespace
