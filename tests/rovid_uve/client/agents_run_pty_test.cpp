// A hosted run shown on a real pseudo-terminal by a program of its own: Ctrl+T
// while the run streams switches to the transcript view and back and the run
// still completes; Ctrl+C stops the stream, gives the terminal its mode back
// and ends the program with the interrupt's status.
#include <termios.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "support/child_process.hpp"
#include "support/loopback_server.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/virtual_screen.hpp"

namespace {

using base::Json;
using zid_test::Reply;

std::string piece(const Json& ev) { return "data: " + base::dumps(ev) + "\n\n"; }

Json step(const std::string& id, const std::string& status, const std::string& tool) {
  return Json{{"content", ""},
              {"metadata",
               {{"kind", "agent_step"}, {"status", status}, {"step_id", id},
                {"tool_info", {{"name", tool}, {"args", {{"query", "q3 revenue"}}}}}}}};
}

class RunOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    termios before{};
    ASSERT_EQ(::tcgetattr(pty_.slave_fd(), &before), 0);
    before_ = before;
  }
  // The terminal's mode is back to what it was before the program ran.
  void expect_mode_restored() {
    termios after{};
    ASSERT_EQ(::tcgetattr(pty_.slave_fd(), &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
  }

  zid_test::LoopbackServer server_;
  zid_test::PseudoTerminal pty_{40, 120};
  termios before_{};
};

TEST_F(RunOnTerminal, CtrlTSwitchesToTheTranscriptAndBackWhileTheRunStreams) {
  auto rest = std::make_shared<zid_test::Gate>();
  server_.on("POST", "/agents/a1/run",
             Reply::streamed({{piece(step("s1", "running", "web_search"))},
                              {piece(Json{{"content", "Revenue grew "}, {"metadata", {{"kind", "token"}}}})},
                              {piece(step("s1", "finished", "web_search")) +
                                   piece(Json{{"event_type", "final_response"}, {"content", "Revenue grew 12%."}}),
                               0, rest}},
                             "text/event-stream"));
  zid_test::PtyChild child(pty_, {.args = {RUN_AGENT_HELPER, server_.url()}});
  ASSERT_TRUE(pty_.wait_for_output("Ctrl+T", 10.0)) << pty_.output();
  pty_.type("\x14");
  ASSERT_TRUE(pty_.wait_for_output("Transcript Events", 5.0)) << pty_.output();
  pty_.type("\x14");
  ASSERT_TRUE(pty_.wait_for_output("Returning to the summary view", 5.0)) << pty_.output();
  rest->open();
  EXPECT_EQ(child.wait(10.0), 0);
  const std::string out = pty_.output();
  EXPECT_NE(out.find("RESULT: Revenue grew 12%."), std::string::npos) << out;
  expect_mode_restored();
}

TEST_F(RunOnTerminal, CtrlCStopsTheStreamAndRestoresTheTerminal) {
  auto never = std::make_shared<zid_test::Gate>();
  server_.on("POST", "/agents/a1/run",
             Reply::streamed({{piece(step("s1", "running", "web_search"))}, {piece(Json{{"content", "x"}}), 0, never}},
                             "text/event-stream"));
  zid_test::PtyChild child(pty_, {.args = {RUN_AGENT_HELPER, server_.url()}});
  ASSERT_TRUE(pty_.wait_for_output("Ctrl+T", 10.0)) << pty_.output();
  pty_.type("\x03");
  EXPECT_EQ(child.wait(5.0), 130);
  EXPECT_NE(pty_.output().find("INTERRUPTED"), std::string::npos) << pty_.output();
  expect_mode_restored();
  never->open();
}

}  // namespace
