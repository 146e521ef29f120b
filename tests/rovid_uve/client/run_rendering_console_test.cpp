// Whole runs on the console renderer: a real renderer on a capture console
// fed the events of a real streamed response, finalised with the run's
// text; the silent renderer; and the same display from the asynchronous
// loop as from the synchronous one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include "console/console.hpp"
#include "console/io.hpp"
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/client_utils/sse_stream.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"
#include "rovid_uve/utils/rendering/renderer/factory.hpp"
#include "rovid_uve/utils/rendering/renderer/toggle.hpp"
#include "support/pseudo_terminal.hpp"
#include "run_stream_fixture.hpp"

namespace {

using base::Json;
using namespace rovid_uve;
using namespace zid_test;
using ::testing::HasSubstr;
using ::testing::Not;

struct ConsoleRun {
  std::shared_ptr<console::Console> console = console::Console::capture(100);
  std::shared_ptr<RichStreamRenderer> renderer;
  std::shared_ptr<RunRenderer> run;
};

class ConsoleRuns : public ::testing::Test {
 protected:
  ConsoleRun minimal_run() {
    ConsoleRun r;
    r.renderer = manager.create_renderer(std::shared_ptr<RichStreamRenderer>(make_minimal_renderer({.console = r.console})));
    r.run = rich_run_renderer(r.renderer);
    return r;
  }

  // The whole synchronous run: announced, streamed, finalised.
  std::string run_sync(RunRenderer& renderer, const std::vector<Json>& events) {
    Json meta = manager.build_initial_metadata("agent-1", "What is six times seven?", Json{{"agent_name", "calc"}});
    AgentRunRenderingManager::start_renderer(renderer, meta);
    auto response = platform.open_events(events);
    const auto loop = manager.process_stream_events(response, renderer, 60, std::string("calc"), meta);
    return finalize_render_manager(manager, renderer, loop.final_text, loop.stats_usage, loop.started_monotonic,
                                   loop.finished_monotonic);
  }

  AgentRunRenderingManager manager;
  RunStreamServer platform;
};

TEST_F(ConsoleRuns, TheAnswerIsShownAndReturned) {
  ConsoleRun r = minimal_run();
  const std::string text = run_sync(*r.run, {of_kind("status_update", "Thinking"), token("Forty"), token("-two"),
                                             of_kind("final_response", "The answer is 42."),
                                             Json{{"event_type", "usage"}, {"usage", {{"input_tokens", 9}}}},
                                             of_kind("content", "after the end")});
  EXPECT_EQ(text, "The answer is 42.");
  const std::string shown = r.console->captured();
  EXPECT_THAT(shown, HasSubstr("What is six times seven?"));
  EXPECT_THAT(shown, HasSubstr("Forty-two")) << "tokens are written as they come";
  EXPECT_THAT(shown, Not(HasSubstr("after the end")));
  EXPECT_EQ(r.renderer->state().final_text, "The answer is 42.");
  EXPECT_TRUE(r.renderer->state().finalizing_ui);
}

TEST_F(ConsoleRuns, ARunWithoutVisibleTextReturnsTheFallback) {
  ConsoleRun r = minimal_run();
  const std::string text = run_sync(*r.run, {of_kind("status_update", "Working"), of_kind("agent_step", "Step"),
                                             of_kind("final_response")});
  EXPECT_EQ(text, "No agent response received.");
  EXPECT_THAT(r.console->captured(), Not(HasSubstr("No agent response received.")))
      << "the fallback is returned, never written into the renderer";
  EXPECT_EQ(r.renderer->state().final_text, "");
}

TEST_F(ConsoleRuns, CollectedTextStandsInForAMissingFinalResponse) {
  ConsoleRun r = minimal_run();
  const std::string text = run_sync(*r.run, {token("Hel"), token("lo")});
  EXPECT_EQ(text, "Hello");
  EXPECT_EQ(r.renderer->state().final_text, "Hello");
  EXPECT_THAT(r.console->captured(), HasSubstr("Hello"));
}

// The buffer handed out with a new renderer holds what the renderer
// collected, the written-back text included.
TEST_F(ConsoleRuns, TheCapturedBufferGetsTheWrittenBackText) {
  auto io = std::make_shared<console::StringIO>();
  console::ScopedIO scoped(io);
  auto renderer = manager.create_renderer("minimal");
  auto run = rich_run_renderer(renderer);
  EXPECT_EQ(run_sync(*run, {token("Hel"), token("lo")}), "Hello");
  ASSERT_TRUE(renderer->captured_transcript_buffer);
  EXPECT_EQ(renderer->captured_transcript_buffer->render(), renderer->state().buffer.render());
  EXPECT_EQ(renderer->state().buffer.render(), "HelloHello") << "the collected text, then the same text written back";
}

// The live region's refresh thread reads the state under the renderer's
// lock; the final text used to be written back without it.
TEST_F(ConsoleRuns, TheFinalTextIsWrittenBackUnderTheRenderersLock) {
  using namespace std::chrono_literals;
  ConsoleRun r = minimal_run();
  std::future<std::string> reader;
  bool reader_waited = false;
  r.run->use_text_parts([&](const RendererTextParts& parts) {
    reader = std::async(std::launch::async, [&] { return r.renderer->get_aggregated_output(); });
    reader_waited = reader.wait_for(100ms) == std::future_status::timeout;
    *parts.state_final_text = "written";
    parts.state_buffer->append("written");
  });
  EXPECT_TRUE(reader_waited) << "another thread waits while the text parts are in use";
  EXPECT_EQ(reader.get(), "written");
}

// A silent run used to draw on a console on the process's output.
TEST_F(ConsoleRuns, ASilentRunPrintsNothingAtAll) {
  auto io = std::make_shared<console::StringIO>();
  console::ScopedIO scoped(io);
  auto silent = manager.create_renderer("silent");
  auto run = rich_run_renderer(silent);
  EXPECT_EQ(run_sync(*run, {token("quiet"), of_kind("final_response", "quiet answer")}), "quiet answer");
  EXPECT_EQ(io->out_text(), "");
  EXPECT_EQ(io->err_text(), "");
}

// Durations differ from run to run; everything else must not.
std::string without_times(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\d+(\.\d+)?\s?(ms|s|m)\b)"), "<t>");
}

TEST_F(ConsoleRuns, TheAsynchronousLoopShowsWhatTheSynchronousOneShows) {
  const std::vector<Json> events = {
      of_kind("status_update", "Planning"),
      token("The "),
      token("answer"),
      Json{{"content", "The answer is 42."}, {"metadata", {{"kind", "final_response"}}}},
      Json{{"event_type", "usage"}, {"usage", {{"input_tokens", 10}}}},
  };
  ConsoleRun sync_run = minimal_run();
  const std::string sync_text = run_sync(*sync_run.run, events);

  ConsoleRun async_run = minimal_run();
  Json meta = manager.build_initial_metadata("agent-1", "What is six times seven?", Json{{"agent_name", "calc"}});
  AgentRunRenderingManager::start_renderer(*async_run.run, meta);
  auto response = platform.open_events(events);
  auto stream = aiter_sse_events(response, 60);
  SseRunEventSource source(*stream);
  const auto loop =
      manager.async_process_stream_events(source, *async_run.run, meta, {.skip_final_render = false}).get();
  const std::string async_text = finalize_render_manager(manager, *async_run.run, loop.final_text, loop.stats_usage,
                                                         loop.started_monotonic, loop.finished_monotonic);

  EXPECT_EQ(async_text, sync_text);
  EXPECT_EQ(without_times(async_run.console->captured()), without_times(sync_run.console->captured()));
  EXPECT_EQ(async_run.renderer->get_transcript_events().size(), 4u);
  EXPECT_EQ(sync_run.renderer->get_transcript_events().size(), 4u) << "the usage after the final event is not shown";
}

TEST_F(ConsoleRuns, CtrlTSwitchesTheConsoleRendererToItsTranscriptView) {
  using namespace std::chrono_literals;
  zid_test::PseudoTerminal pty(24, 80);
  ConsoleRun r;
  r.renderer = manager.create_renderer(
      std::shared_ptr<RichStreamRenderer>(make_default_renderer({.console = r.console})));
  r.renderer->transcript_controller = std::make_shared<TranscriptToggleController>(
      TranscriptToggleOptions{.enabled = true, .input_fd = pty.slave_fd()});
  r.run = rich_run_renderer(r.renderer);
  ASSERT_NE(r.run->transcript_controller(), nullptr);
  EXPECT_EQ(r.run->transcript_controller(), r.run->transcript_controller()) << "one binding per controller";

  auto rest = std::make_shared<Gate>();
  platform.server.on("POST", "/agents/a1/run",
                     Reply::streamed({{"data: " + base::dumps(token("first")) + "\n\n"},
                                      {"data: " + base::dumps(of_kind("final_response", "done")) + "\n\n", 0.0, rest}},
                                     "text/event-stream"));
  auto response = platform.session.stream("POST", "/agents/a1/run", {.json = Json::object()});
  Json meta = manager.build_initial_metadata("agent-1", "hi", Json::object());
  auto loop = std::async(std::launch::async,
                         [&] { return manager.process_stream_events(response, *r.run, 60, std::nullopt, meta); });
  const auto until = [](const std::function<bool()>& done) {
    for (int i = 0; i < 2500 && !done(); ++i) std::this_thread::sleep_for(2ms);
    return done();
  };
  ASSERT_TRUE(until([&] { return r.renderer->get_transcript_events().size() == 1; }));
  pty.type("\x14");
  ASSERT_TRUE(until([&] { return r.renderer->transcript_mode_enabled(); }));
  rest->open();
  ASSERT_EQ(loop.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(loop.get().final_text, "done");
  EXPECT_FALSE(r.renderer->transcript_controller->active());
  EXPECT_THAT(r.console->captured(), HasSubstr("Transcript mode enabled"));
}

}  // namespace
