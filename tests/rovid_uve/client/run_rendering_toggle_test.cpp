// Ctrl+T while a run streams over real HTTP, on a real pseudo-terminal: the
// stream loop starts the renderer's toggle before the first event, reads
// keys through the toggle's one reader, and gives the terminal back when
// the stream ends, normally or by a failure.
#include <termios.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/rendering/renderer/toggle.hpp"
#include "run_stream_fixture.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/transcript_host.hpp"
#include "support/wait_until.hpp"

namespace {

using base::Json;
using namespace rovid_uve;
using namespace std::chrono_literals;
using zid_test::attributes;
using zid_test::Gate;
using zid_test::Reply;
using zid_test::same_attributes;
using zid_test::wait_until;

// A renderer of a program's own with a transcript view: it keeps the events
// it is shown and switches views under its own lock.
class ViewRenderer : public RunRenderer, public zid_test::TranscriptHost {
 public:
  void on_start(const Json&) override {}
  void on_event(const Json& ev) override {
    std::lock_guard lock(mutex_);
    capture_event(ev);
    ++shown;
  }
  void on_complete(const RunStats&) override {}
  RunKeyController* transcript_controller() override {
    if (!TranscriptModeMixin::transcript_controller) return nullptr;
    binding_.emplace(TranscriptModeMixin::transcript_controller, *this);
    return &*binding_;
  }

  void toggle_transcript_mode() override {
    std::lock_guard lock(mutex_);
    TranscriptModeMixin::toggle_transcript_mode();
    ++toggles;
  }

  std::atomic<int> shown{0};
  std::atomic<int> toggles{0};

 private:
  std::recursive_mutex mutex_;
  std::optional<TranscriptToggleBinding> binding_;
};

std::string piece(const Json& ev) { return "data: " + base::dumps(ev) + "\n\n"; }

TEST(StreamToggle, CtrlTDuringAStreamSwitchesOncePerPressAndTheTerminalComesBack) {
  zid_test::PseudoTerminal pty(24, 80);
  const termios before = attributes(pty.slave_fd());
  ViewRenderer renderer;
  renderer.TranscriptModeMixin::transcript_controller = std::make_shared<TranscriptToggleController>(
      TranscriptToggleOptions{.enabled = true, .input_fd = pty.slave_fd(), .poll_interval = 50ms});
  auto second = std::make_shared<Gate>(), third = std::make_shared<Gate>();
  zid_test::RunStreamServer platform;
  platform.server.on("POST", "/agents/a1/run",
                     Reply::streamed({{piece(zid_test::token("one"))},
                                      {piece(zid_test::token("two")), 0.0, second},
                                      {piece(zid_test::of_kind("final_response", "done")), 0.0, third}},
                                     "text/event-stream"));
  auto response = platform.session.stream("POST", "/agents/a1/run", {.json = Json::object()});
  const AgentRunRenderingManager manager;
  Json meta = Json::object();
  auto run = std::async(std::launch::async, [&] {
    return manager.process_stream_events(response, renderer, 60, std::nullopt, meta);
  });

  ASSERT_TRUE(wait_until([&] { return renderer.shown == 1; }));
  EXPECT_FALSE(same_attributes(attributes(pty.slave_fd()), before)) << "keys are read one at a time while streaming";
  pty.type("\x14");
  ASSERT_TRUE(wait_until([&] { return renderer.toggles == 1; }));
  EXPECT_TRUE(renderer.transcript_mode_enabled());
  second->open();
  ASSERT_TRUE(wait_until([&] { return renderer.shown == 2; }));
  pty.type("x\x14");
  ASSERT_TRUE(wait_until([&] { return renderer.toggles == 2; }));
  third->open();
  ASSERT_EQ(run.wait_for(5s), std::future_status::ready) << "no reader stalls the stream";
  EXPECT_EQ(run.get().final_text, "done");

  EXPECT_EQ(renderer.toggles, 2);
  EXPECT_FALSE(renderer.transcript_mode_enabled());
  EXPECT_FALSE(renderer.TranscriptModeMixin::transcript_controller->active());
  EXPECT_TRUE(same_attributes(attributes(pty.slave_fd()), before));
  EXPECT_EQ(pty.output().find('x'), std::string::npos) << "keys typed during the run are not echoed";
}

TEST(StreamToggle, AFailedStreamStillGivesTheTerminalBack) {
  zid_test::PseudoTerminal pty(24, 80);
  const termios before = attributes(pty.slave_fd());
  ViewRenderer renderer;
  renderer.TranscriptModeMixin::transcript_controller = std::make_shared<TranscriptToggleController>(
      TranscriptToggleOptions{.enabled = true, .input_fd = pty.slave_fd()});
  struct Failing : RunEventSource {
    explicit Failing(const TranscriptToggleController& c) : controller(c) {}
    std::optional<Json> next(std::stop_token) override {
      active_while_streaming = controller.active();
      throw std::runtime_error("connection reset");
    }
    const TranscriptToggleController& controller;
    bool active_while_streaming = false;
  } source(*renderer.TranscriptModeMixin::transcript_controller);
  const AgentRunRenderingManager manager;
  Json meta = Json::object();
  EXPECT_THROW(manager.async_process_stream_events(source, renderer, meta).get(), std::runtime_error);
  EXPECT_TRUE(source.active_while_streaming);
  EXPECT_FALSE(renderer.TranscriptModeMixin::transcript_controller->active());
  EXPECT_TRUE(same_attributes(attributes(pty.slave_fd()), before));
}

}  // namespace
