// The renderer's event intake: received times, stream baselines, routing by
// kind, the answer text, tokens, the final response and step events.
#include <gtest/gtest.h>

#include "base/logging.hpp"
#include "console/io.hpp"
#include "renderer_testing.hpp"

namespace rovid_uve {
namespace {

using base::Json;
using renderer_testing::ScriptedClock;
using renderer_testing::TestRenderer;

Json step_event(const std::string& step_id, const std::string& status, const Json& time, Json tool_info,
                const std::string& agent = "research-agent", const std::string& kind = "agent_step") {
  return {{"task_id", "task-1"},
          {"context_id", "ctx-1"},
          {"metadata",
           {{"kind", kind}, {"step_id", step_id}, {"agent_name", agent}, {"status", status}, {"time", time},
            {"tool_info", std::move(tool_info)}}}};
}

Json kind_event(const std::string& kind, const std::string& content = "") {
  return {{"kind", kind}, {"content", content}};
}

class EventIntake : public ::testing::Test {
 protected:
  ScriptedClock clock_;
  std::shared_ptr<console::Console> console_ = console::Console::capture(60);
  TestRenderer renderer_{{.console = console_}};
};

TEST_F(EventIntake, ReceivedTimesComeFromTheEventOrTheClock) {
  struct Case {
    Json received_at;
    std::optional<std::string> recorded;  // none: "now"
  };
  const Case cases[] = {
      {"2026-03-01T10:00:00Z", "2026-03-01T10:00:00+00:00"},
      {"2026-03-01T10:00:00.250000", "2026-03-01T10:00:00.250000+00:00"},
      {"yesterday", std::nullopt},
      {nullptr, std::nullopt},
  };
  const base::DateTime before = base::DateTime::now_utc();
  for (const auto& c : cases) {
    Json ev = kind_event("status");
    if (!c.received_at.is_null()) ev["received_at"] = c.received_at;
    renderer_.on_event(ev);
    const Json& recorded = renderer_.state().events.back()["received_at"];
    if (c.recorded) {
      EXPECT_EQ(recorded, *c.recorded);
    } else {
      const auto when = base::DateTime::fromisoformat(recorded.get<std::string>());
      EXPECT_GE(base::DateTime::compare(when, before), 0) << recorded;
    }
  }
  // The first event fixed the wall-clock baseline.
  EXPECT_EQ(renderer_.state().streaming_started_event_ts->isoformat(), "2026-03-01T10:00:00+00:00");
  EXPECT_EQ(renderer_.state().events.size(), 4u);
}

TEST_F(EventIntake, StreamBaselinesFollowTheFirstEventAndEveryStreamStart) {
  clock_.now = 10.0;
  renderer_.on_start(Json::object());
  EXPECT_EQ(renderer_.started_at(), 10.0);
  clock_.now = 11.0;
  renderer_.on_event(Json{{"kind", "status"}, {"status", "queued"}, {"received_at", "2026-03-01T10:00:00Z"}});
  EXPECT_EQ(renderer_.state().streaming_started_at, 11.0);
  EXPECT_EQ(renderer_.stream_processor().streaming_started_at, 11.0);
  EXPECT_EQ(renderer_.started_at(), 11.0);

  clock_.now = 12.0;
  renderer_.stream_processor().streaming_started_at.reset();
  renderer_.on_event(kind_event("usage"));
  EXPECT_EQ(renderer_.stream_processor().streaming_started_at, 11.0);

  clock_.now = 15.0;
  renderer_.on_event(
      Json{{"kind", "status"}, {"status", "streaming_started"}, {"received_at", "2026-03-01T10:00:05Z"}});
  EXPECT_EQ(renderer_.state().streaming_started_at, 11.0);
  EXPECT_EQ(renderer_.stream_processor().streaming_started_at, 15.0);
  EXPECT_EQ(renderer_.started_at(), 15.0);
  EXPECT_EQ(renderer_.state().streaming_started_event_ts->isoformat(), "2026-03-01T10:00:05+00:00");
}

TEST_F(EventIntake, KindsRouteExactlyAndOnlySomeAskForTheLiveRegion) {
  struct Case {
    Json event;
    bool live;
    std::string text;  // the answer text afterwards
  };
  const Case cases[] = {
      {Json{{"kind", "status"}, {"status", "running"}}, false, ""},
      {kind_event("content"), false, ""},
      {kind_event("Content", "x"), true, ""},
      {kind_event("final-response", "x"), true, ""},
      {Json{{"event_type", "error"}, {"content", "boom"}}, true, ""},
      {kind_event("content", "Hello"), true, "Hello"},
  };
  for (const auto& c : cases) {
    TestRenderer renderer({.console = console::Console::capture(60, console::ColorSystem::none, true)});
    renderer.on_event(c.event);
    EXPECT_EQ(renderer.live() != nullptr, c.live) << c.event;
    EXPECT_EQ(renderer.state().buffer.render(), c.text) << c.event;
    renderer.close();
  }
}

TEST_F(EventIntake, TokensGoToTheRenderersConsoleNotToTheProcessOutput) {
  // Before, tokens were written to the process's standard output, so a
  // renderer on an in-memory console lost the answer to whatever stdout was.
  auto process = std::make_shared<console::StringIO>();
  console::ScopedIO io(process);
  auto buffer = std::make_shared<TranscriptBuffer>();
  const auto console = console::Console::capture(60, console::ColorSystem::none, true);
  TestRenderer renderer({.console = console, .transcript_buffer = buffer});
  renderer.on_event(kind_event("content", "thinking aloud"));
  ASSERT_NE(renderer.live(), nullptr);
  for (const char* token : {"Hel", "", "lo [b]wor", "ld\n", "!"}) renderer.on_event(kind_event("token", token));
  EXPECT_EQ(renderer.live(), nullptr);
  EXPECT_TRUE(renderer.streaming_tokens_directly());
  EXPECT_NE(console->captured().find("Hello [b]world\n!"), std::string::npos) << console->captured();
  EXPECT_EQ(process->out_text(), "");
  EXPECT_EQ(buffer->render(), "thinking aloudHello [b]world\n!");
  EXPECT_EQ(renderer.state().buffer.render(), buffer->render());
  // Later content no longer brings the live region back.
  renderer.on_event(kind_event("content", " more"));
  EXPECT_EQ(renderer.live(), nullptr);
}

TEST_F(EventIntake, StreamedTokensCannotDriveTheTerminal) {
  // Before, a token's escape sequences reached the terminal as they were: a
  // server could clear the screen, retitle the window or set the clipboard.
  const auto console = console::Console::capture(60, console::ColorSystem::none, true);
  TestRenderer renderer({.console = console});
  const std::string token = "a\x1b]52;c;ZXZpbA==\x07" "b\x1b[2J\xc2\x9b" "1m\tc\r\n\x7f\u00e9";
  renderer.on_event(kind_event("token", token));
  EXPECT_EQ(console->captured(), "a]52;c;ZXZpbA==b[2J1m\tc\r\n\u00e9");
  EXPECT_EQ(renderer.state().buffer.render(), token);
}

TEST_F(EventIntake, VerboseModeShowsEveryEventAndNeverWritesTokensDirectly) {
  const auto console = console::Console::capture(70);
  TestRenderer renderer({.console = console, .verbose = true});
  renderer.on_event(kind_event("token", "abc"));
  renderer.on_event(Json{{"kind", "status"}, {"status", "streaming_started"}});
  EXPECT_FALSE(renderer.streaming_tokens_directly());
  const std::string out = console->captured();
  std::size_t rules = 0;
  for (std::size_t at = out.find("Transcript Events"); at != std::string::npos;
       at = out.find("Transcript Events", at + 1))
    ++rules;
  EXPECT_EQ(rules, 1u) << out;
  EXPECT_NE(out.find("\"content\": \"abc\""), std::string::npos) << out;
  EXPECT_NE(out.find("streaming_started"), std::string::npos) << out;
  // "abc" shows once, inside the event's panel: it was not written raw.
  EXPECT_EQ(out.find("abc", out.find("abc") + 1), std::string::npos) << out;
  EXPECT_EQ(renderer.state().buffer.render(), "abc");
}

TEST_F(EventIntake, FinalResponseRecordsTheAnswerAndClosesWhatIsOpen) {
  renderer_.on_start(Json{{"agent_name", "research-agent"}});
  renderer_.on_event(step_event("root", "running", 1.0, {{"name", "research-agent"}}));
  renderer_.on_event(step_event("t-1", "running", 1.5, {{"id", "t-1"}, {"name", "web_search"}}));
  renderer_.on_event(Json{{"content", "Done."}, {"metadata", {{"kind", "final_response"}, {"time", "12.5"}}}});
  EXPECT_EQ(renderer_.state().final_text, "Done.");
  EXPECT_EQ(renderer_.state().buffer.render(), "Done.");
  EXPECT_EQ(renderer_.state().final_duration_seconds, 12.5);
  for (const auto& [id, step] : renderer_.steps().by_id()) EXPECT_EQ(step->status, "finished") << id;
  for (const auto& [sid, panel] : renderer_.tool_controller().panels()) EXPECT_EQ(panel.status, "finished") << sid;
  // The root agent step carries the run's duration.
  EXPECT_EQ(renderer_.steps().get(*renderer_.root_agent_step_id())->duration_ms, 12500);

  TestRenderer empty({.console = console::Console::capture(60)});
  empty.on_event(Json{{"content", ""}, {"metadata", {{"kind", "final_response"}, {"time", 3}}}});
  EXPECT_EQ(empty.state().final_text, "");
  EXPECT_FALSE(empty.state().final_duration_seconds);
}

TEST_F(EventIntake, RootAgentStepGetsItsLabelAndTheQueryOnce) {
  renderer_.on_start(Json{{"agent_name", "research-agent"}, {"query", "find tidal sources"}});
  renderer_.on_event(step_event("root", "running", 1.0, {{"name", "research-agent"}}));
  const std::string root_id = renderer_.root_agent_step_id().value_or("");
  ASSERT_FALSE(root_id.empty());
  const StepPtr root = renderer_.steps().get(root_id);
  EXPECT_EQ(root->display_label, "\U0001F916 Research Agent (research-agent)");
  EXPECT_EQ(root->args, (Json{{"query", "find tidal sources"}}));
  EXPECT_TRUE(renderer_.root_query_attached());

  // A second root agent step gets the label but not the query, and the root
  // step stays the first.
  renderer_.on_event(step_event("root-2", "running", 2.0, {{"name", "other"}}, "other"));
  const StepPtr second = renderer_.steps().get("root-2");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->display_label, "\U0001F916 Research Agent (other)");
  EXPECT_FALSE(second->args.contains("query"));
  EXPECT_EQ(renderer_.root_agent_step_id(), root_id);
}

TEST_F(EventIntake, ExistingQueryArgumentIsKeptAndUnnamedAgentsAreNotLabelled) {
  TestRenderer renderer({.console = console::Console::capture(60)});
  renderer.on_start(Json{{"input_message", "from the user"}});
  // An "agent_" tool is an agent step; without an agent name anywhere there
  // is no friendly name for it.
  Json ev = step_event("root", "running", 1.0, {{"name", "agent_bot"}, {"args", {{"query", "own"}}}}, "");
  ev["metadata"].erase("agent_name");
  renderer.on_event(ev);
  const StepPtr root = renderer.steps().get("root");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->kind, "agent");
  EXPECT_EQ(root->args["query"], "own");
  EXPECT_TRUE(renderer.root_query_attached());
  EXPECT_EQ(root->display_label.value_or("").find("(agent_bot)"), std::string::npos);
  EXPECT_FALSE(renderer.root_agent_step_id());
}

TEST_F(EventIntake, ServerStartTimesKeepTheFirstNumericTime) {
  renderer_.on_event(step_event("s-1", "running", "4.0", {{"id", "s-1"}, {"name", "fetch"}}));
  EXPECT_FALSE(renderer_.step_server_start_times().contains("s-1"));
  renderer_.on_event(step_event("s-1", "running", 5.0, {{"id", "s-1"}, {"name", "fetch"}}));
  renderer_.on_event(step_event("s-1", "running", 6.0, {{"id", "s-1"}, {"name", "fetch"}}));
  EXPECT_EQ(renderer_.step_server_start_times().at("s-1"), 5.0);
}

TEST_F(EventIntake, AMalformedStepEventIsLoggedAndItsToolStillHandled) {
  base::logging::Capture log("rovid_uve.run_renderer");
  Json ev = step_event("", "running", 1.0, {{"name", "web_search"}});
  renderer_.on_event(ev);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Malformed step event skipped"});
  EXPECT_EQ(log.entries().front().level, base::logging::DEBUG);
  // The only start time is that of the step the tool controller made for
  // the call; the event itself made no step.
  ASSERT_EQ(renderer_.step_server_start_times().size(), 1u);
  EXPECT_EQ(renderer_.step_server_start_times().begin()->first, "task-1::ctx-1::tool::web_search::1");
  EXPECT_NE(renderer_.tool_controller().find_panel(ToolPanelController::session_id("web_search", "task-1", "ctx-1")),
            nullptr);
}

TEST_F(EventIntake, TheContextTimeIsNotedEvenWhenHandlingFails) {
  clock_.now = 77.0;
  Json ev = step_event("s-1", "running", 1.0, {{"id", "s-1"}, {"name", 42}});
  EXPECT_ANY_THROW(renderer_.on_event(ev));
  EXPECT_EQ(renderer_.stream_processor().last_event_time_by_ctx.at("ctx-1"), 77.0);
  EXPECT_EQ(renderer_.state().events.size(), 1u);
}

TEST_F(EventIntake, AMovedEventIsHandledLikeACopiedOne) {
  TestRenderer copied({.console = console::Console::capture(60)});
  std::vector<Json> events = {
      step_event("root", "running", 1.0, {{"name", "research-agent"}}),
      step_event("s-1", "running", 1.5, {{"id", "s-1"}, {"name", "fetch"}, {"args", {{"url", "u"}}}}),
      step_event("s-1", "finished", 2.0, {{"id", "s-1"}, {"name", "fetch"}, {"status", "finished"}, {"output", "ok"}}),
  };
  for (Json ev : events) {
    ev["received_at"] = "2026-03-01T10:00:00Z";
    copied.on_event(ev);
    renderer_.on_event(std::move(ev));
  }
  EXPECT_EQ(copied.state().events, renderer_.state().events);
  ASSERT_EQ(copied.steps().by_id().size(), renderer_.steps().by_id().size());
  for (const auto& [id, step] : copied.steps().by_id()) {
    const StepPtr other = renderer_.steps().get(id);
    ASSERT_NE(other, nullptr) << id;
    EXPECT_EQ(other->status, step->status) << id;
    EXPECT_EQ(other->output, step->output) << id;
  }
}

}  // namespace
}  // namespace rovid_uve

namespace rovid_uve {
namespace {

// Takes everything but a debug panel (which holds "SSE: "), whose write
// fails; the report of the failure then reaches the same stream.
class PanelRefusingBuf : public std::stringbuf {
 public:
  bool refused = false;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (!refused && std::string_view(s, static_cast<std::size_t>(n)).find("SSE: ") != std::string_view::npos) {
      refused = true;
      throw std::runtime_error("terminal gone");
    }
    return std::stringbuf::xsputn(s, n);
  }
};

TEST(EventIntakeDebugView, APanelThatCannotBeDrawnIsReportedOnTheRenderersStreams) {
  // Before, the report went to the process's standard output whatever
  // streams the renderer's console was given.
  auto process = std::make_shared<console::StringIO>();
  console::ScopedIO scoped(process);
  std::istringstream in;
  std::ostringstream own_out;
  PanelRefusingBuf buf;
  std::ostream err(&buf);
  err.exceptions(std::ios::badbit);
  auto io = std::make_shared<console::IOStreams>(in, own_out, err);
  TestRenderer renderer({.console = std::make_shared<console::Console>(
                             console::ConsoleOptions{.width = 60, .to_stderr = true, .io = io}),
                         .verbose = true});
  renderer.on_event(Json{{"kind", "status"}, {"status", "queued"}});
  EXPECT_TRUE(buf.refused);
  EXPECT_EQ(own_out.str(), "Debug error: terminal gone\n");
  EXPECT_EQ(process->out_text(), "");

  // When the report's stream fails too, the report is lost quietly and the
  // event still goes through.
  PanelRefusingBuf same;
  std::ostream both(&same);
  both.exceptions(std::ios::badbit);
  TestRenderer failing({.console = std::make_shared<console::Console>(console::ConsoleOptions{.width = 60, .out = &both}),
                        .verbose = true});
  EXPECT_NO_THROW(failing.on_event(Json{{"kind", "status"}, {"status", "queued"}}));
  EXPECT_TRUE(same.refused);
  EXPECT_EQ(failing.state().events.size(), 1u);
  EXPECT_EQ(process->out_text(), "");
}

}  // namespace
}  // namespace rovid_uve
