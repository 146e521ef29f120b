// Whole synchronous runs against the loopback platform, shown by the default
// console renderer on a capture console: each kind of run the platform
// streams, checked on the final screen and in what the run returns.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "console/console.hpp"
#include "console/io.hpp"
#include "http/errors.hpp"
#include "rovid_uve/client/agents.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/hitl/remote.hpp"
#include "rovid_uve/utils/rendering/renderer/factory.hpp"
#include "support/loopback_server.hpp"
#include "support/raw_server.hpp"
#include "support/virtual_screen.hpp"

namespace {

using base::Json;
using namespace rovid_uve;
using zid_test::Reply;

std::string pieces_of(const std::vector<Json>& events) {
  std::string out;
  for (const auto& ev : events) out += "data: " + base::dumps(ev) + "\n\n";
  return out;
}

Json token(const std::string& text) { return Json{{"content", text}, {"metadata", {{"kind", "token"}}}}; }
Json final_response(const std::string& text) { return Json{{"event_type", "final_response"}, {"content", text}}; }
// A step of the run as the platform streams it: the agent's own step when
// `tool` is empty, else one tool call of it.
Json step(const std::string& id, const std::string& status, const std::string& tool, Json extra = Json::object(),
          const std::string& agent = "analyst") {
  Json tool_info{{"id", id}, {"name", tool.empty() ? agent : tool}};
  if (!tool.empty()) tool_info["args"] = Json{{"query", "q3 revenue"}};
  if (status == "finished" && !tool.empty()) tool_info["output"] = "Found 3 reports.";
  Json metadata{{"kind", "agent_step"}, {"step_id", id}, {"agent_name", agent}, {"status", status},
                {"tool_info", tool_info}};
  metadata.update(extra);
  return Json{{"task_id", "task-1"}, {"context_id", "ctx-1"}, {"content", ""}, {"metadata", metadata}};
}

// The screen a run left on a 40 x 120 terminal (the capture console's
// bytes), with the lines that scrolled off above it.
std::string final_screen(const std::shared_ptr<console::Console>& console) {
  zid_test::VirtualScreen screen(40, 120);
  screen.feed(console->captured());
  return screen.contents();
}

class FullRunTest : public ::testing::Test {
 protected:
  RunAgentOutput run(RunAgentOptions options = {}) {
    renderer_ = make_default_renderer({.console = console_});
    options.renderer = RendererSpec(renderer_);
    return client_.run_agent("a1", "Summarise the Q3 report.", std::move(options));
  }
  void serve(const std::vector<Json>& events) { server_.on("POST", "/agents/a1/run", Reply::sse({pieces_of(events)})); }
  void expect_on_screen(const std::vector<std::string>& texts) {
    const std::string screen = final_screen(console_);
    for (const auto& text : texts) EXPECT_NE(screen.find(text), std::string::npos) << text << "\n---\n" << screen;
  }

  zid_test::LoopbackServer server_;
  AgentClient client_{{.api_url = server_.url(), .api_key = "k", .load_env = false}};
  std::shared_ptr<console::Console> console_ = console::Console::capture(120, console::ColorSystem::none, true);
  std::shared_ptr<RichStreamRenderer> renderer_;
};

TEST_F(FullRunTest, APlainAnswer) {
  serve({Json{{"event_type", "run_info"}, {"model", "gpt-4.1"}, {"run_id", "run-7"}}, token("Revenue "),
         token("grew 12%."), final_response("Revenue grew 12%.")});
  EXPECT_EQ(std::get<std::string>(run({.kwargs = Json{{"agent_name", "analyst"}}})), "Revenue grew 12%.");
  expect_on_screen({"analyst \u2022 gpt-4.1 \u2022 run-7", "User Request", "Query: Summarise the Q3 report.",
                    "Press Ctrl+T to inspect raw transcript events.", "Revenue grew 12%."});
}

TEST_F(FullRunTest, ToolCalls) {
  serve({step("root", "running", ""), step("t1", "running", "web_search"), step("t1", "finished", "web_search"),
         token("Found 3 reports on Q3."), step("root", "finished", ""), final_response("Found 3 reports on Q3.")});
  EXPECT_EQ(std::get<std::string>(run()), "Found 3 reports on Q3.");
  expect_on_screen({"Steps", "Web search", "query: \"q3 revenue\"", "Final Result", "Found 3 reports on Q3."});
}

TEST_F(FullRunTest, DelegationShowsTheSubAgentsWorkButNotItsAnswer) {
  const Json sub{{"is_sub_agent_event", true}, {"agent_name", "researcher"}};
  serve({step("d1", "running", "delegate_to_researcher"), step("r1", "running", "web_search", sub),
         step("r1", "finished", "web_search", sub),
         Json{{"event_type", "final_response"}, {"content", "sub-agent draft"}, {"metadata", sub}},
         step("d1", "finished", "delegate_to_researcher"), final_response("Researched: up 12%.")});
  EXPECT_EQ(std::get<std::string>(run()), "Researched: up 12%.");
  expect_on_screen({"Web search", "Final Result", "Researched: up 12%."});
  EXPECT_EQ(final_screen(console_).find("sub-agent draft"), std::string::npos);
}

TEST_F(FullRunTest, ApprovalsAnsweredByACallback) {
  server_.on("POST", "/agents/hitl/decision", Reply::json(zid_test::envelope({{"ok", true}})));
  const Json approval{{"content", "Approval needed for delete_file"},
                      {"metadata",
                       {{"kind", "hitl_request"},
                        {"hitl", {{"required", true}, {"decision", "pending"}, {"request_id", "req-1"},
                                  {"timeout_seconds", 30}}},
                        {"tool_info", {{"name", "delete_file"}, {"args", {{"path", "old.csv"}}}}}}}};
  serve({step("root", "running", ""), step("t1", "running", "delete_file"), approval,
         step("t1", "finished", "delete_file"),
         final_response("Deleted old.csv.")});
  std::atomic<int> asked{0};
  RemoteHITLHandler handler(client_, {.callback = [&](const HITLRequest&) {
                                        ++asked;
                                        return HITLResponse{HITLDecision::APPROVED, std::nullopt};
                                      }});
  const auto result = std::get<AgentRunResult>(run({.hitl_handler = &handler, .trace = true}));
  EXPECT_EQ(result.text, "Deleted old.csv.");
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(result.events.size(), 5u);
  int decisions = 0;
  for (const auto& r : server_.requests()) decisions += r.path == "/agents/hitl/decision";
  EXPECT_EQ(decisions, 1);
  expect_on_screen({"Delete file"});
}

TEST_F(FullRunTest, AnErrorEventEndsTheRunWithoutAnAnswer) {
  serve({step("s1", "running", "web_search"), Json{{"event_type", "error"}, {"content", "Tool failed: quota"}},
         token("after the end")});
  EXPECT_EQ(std::get<std::string>(run()), "No agent response received.");
  expect_on_screen({"Steps", "Query: Summarise the Q3 report."});
  EXPECT_EQ(final_screen(console_).find("after the end"), std::string::npos);
}

TEST_F(FullRunTest, ARunStoppedAtItsStepLimit) {
  serve({step("s1", "running", "web_search"),
         Json{{"event_type", "step_limit_exceeded"}, {"content", "Stopped after 10 steps."}},
         Json{{"metadata", {{"kind", "usage"}}}, {"usage", {{"input_tokens", 40}, {"output_tokens", 2}}}}});
  const auto result = std::get<AgentRunResult>(run({.trace = true}));
  EXPECT_EQ(result.text, "Stopped after 10 steps.");
  EXPECT_EQ(result.usage.total_tokens, 42);
  EXPECT_EQ(result.events.size(), 3u);
  expect_on_screen({"Steps", "Query: Summarise the Q3 report."});
  // A traced run is not completed on screen, but its live region does not
  // outlive it.
  EXPECT_EQ(renderer_->live(), nullptr);
}

TEST_F(FullRunTest, AStreamThatDrops) {
  using Piece = zid_test::RawServer::Piece;
  const std::string first = pieces_of({step("s1", "running", "web_search"), token("Half an ans")});
  zid_test::RawServer raw([&](const std::string&) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx", first.size());
    return std::vector<Piece>{
        {"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"},
        {std::string(size) + "\r\n" + first + "\r\n"},
        {"40\r\ndata: {\"content\"", 0.05, Piece::Hangup::Close}};
  });
  AgentClient client({.api_url = raw.url(""), .api_key = "k", .load_env = false});
  renderer_ = make_default_renderer({.console = console_});
  EXPECT_THROW(client.run_agent("a1", "Summarise the Q3 report.", {.renderer = RendererSpec(renderer_)}),
               http::RemoteProtocolError);
  expect_on_screen({"Query: Summarise the Q3 report.", "Half an ans"});
  EXPECT_EQ(renderer_->live(), nullptr);  // closed: no live region is left running
}

TEST_F(FullRunTest, AStallBecomesAnAgentTimeoutError) {
  auto gate = std::make_shared<zid_test::Gate>();
  server_.on("POST", "/agents/a1/run",
             Reply::streamed({{pieces_of({step("s1", "running", "web_search")})}, {"data: {}\n\n", 0, gate}},
                             "text/event-stream"));
  try {
    run({.kwargs = Json{{"timeout", 1}, {"agent_name", "analyst"}}});
    ADD_FAILURE() << "no time-out";
  } catch (const AgentTimeoutError& e) {
    EXPECT_EQ(std::string(e.what()), "Agent execution timed out after 1 seconds for agent 'analyst'");
  }
  gate->open();
  expect_on_screen({"analyst", "Steps"});
  EXPECT_EQ(renderer_->live(), nullptr);
}

// Named renderers print on the process's output: the default and minimal
// ones show the run, the silent one nothing at all.
TEST_F(FullRunTest, NamedRenderersPrintOnTheProcesssOutput) {
  serve({token("Revenue grew 12%."), final_response("Revenue grew 12%.")});
  struct Case {
    std::string name;
    bool shows;
  };
  for (const Case& c : {Case{"auto", true}, Case{"MINIMAL", true}, Case{"silent", false}}) {
    auto io = std::make_shared<console::StringIO>();
    console::ScopedIO scoped(io);
    EXPECT_EQ(std::get<std::string>(client_.run_agent("a1", "Summarise the Q3 report.", {.renderer = c.name})),
              "Revenue grew 12%.");
    EXPECT_EQ(io->out_text().find("Summarise the Q3 report.") != std::string::npos, c.shows) << c.name;
    if (!c.shows) {
      EXPECT_EQ(io->out_text(), "") << c.name;
    }
  }
}

}  // namespace
