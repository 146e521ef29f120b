// The console approval prompt of local runs, with piped input and on a real
// pseudo-terminal, against a scripted runtime; and its "not installed" path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "console/io.hpp"
#include "rovid_uve/hitl/live_renderer.hpp"
#include "rovid_uve/hitl/scripted_runtime.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/virtual_screen.hpp"

namespace zid_test {
namespace {

using base::Json;
using rovid_uve::LocalPromptHandler;
using rovid_uve::PauseResumeCallback;
using Outcome = ScriptedApprovalManager::Outcome;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The error's cause, rethrown and caught as a base::Exception.
std::string cause_text(const base::Exception& error) {
  try {
    std::rethrow_exception(error.cause());
  } catch (const base::Exception& cause) {
    return std::string(cause.type_name()) + ": " + cause.what();
  } catch (...) {
  }
  return "";
}

TEST(LocalPromptWithoutRuntime, ConstructionFailsWithTheInstallHint) {
  rovid_uve::testing::reset_hitl_package();
  rovid_uve::zid_runtime::ScopedRuntime empty;
  base::env::ScopedVar mode("ROVID_UVE_ZID_IMPORT_MODE", std::nullopt);
  try {
    LocalPromptHandler handler;
    FAIL() << "constructed";
  } catch (const base::ImportError& error) {
    EXPECT_STREQ(error.what(), "zuz_iradaz is required for local HITL. Install with: pip install 'rovid-uve[local]'");
    EXPECT_EQ(cause_text(error),
              "ImportError: Unable to import 'BasePromptHandler' from any of: zuz_iradaz.integration.hitl, "
              "zuz_iradaz.agent.hitl.prompt.base");
  }
  base::env::ScopedVar bad_mode("ROVID_UVE_ZID_IMPORT_MODE", "newest");
  EXPECT_THROW(LocalPromptHandler(), base::ValueError);  // passes unchanged
}

class LocalPromptTest : public ::testing::Test {
 protected:
  // Asks the handler through the scripted manager, with `input` piped in.
  std::optional<Outcome> ask(const std::string& input, std::shared_ptr<PauseResumeCallback> holder = nullptr) {
    io_ = std::make_shared<console::StringIO>(input);
    LocalPromptHandler handler({.pause_resume_callback = std::move(holder), .io = io_});
    return manager_.request_approval(handler, request_, 30);
  }

  ScriptedRuntime runtime_;
  ScriptedApprovalManager manager_;
  ScriptedRequest request_;
  std::shared_ptr<console::StringIO> io_;
  base::env::ScopedVar auto_env_{"VIRAV_HITL_AUTO_APPROVE", std::nullopt};
};

TEST_F(LocalPromptTest, AnswersBecomeDecisions) {
  struct Case {
    std::string input;
    Outcome expected;
  };
  const Case cases[] = {
      {"\n", {"approved", "y"}},          {"", {"approved", "y"}},  // a last line without line end
      {" Yes \n", {"approved", "yes"}},   {"y\n", {"approved", "y"}},
      {"N\n", {"rejected", "n"}},         {"no\n", {"rejected", "no"}},
      {"s\n", {"skipped", std::nullopt}}, {"maybe\n", {"skipped", std::nullopt}},
      {"   \n", {"skipped", std::nullopt}}, {"yes please\n", {"skipped", std::nullopt}},
  };
  for (const auto& c : cases) {
    if (c.input.empty()) continue;  // empty input is the end of input, below
    EXPECT_EQ(ask(c.input), c.expected) << ::testing::PrintToString(c.input);
  }
  EXPECT_EQ(runtime_.base->constructed, 9);
}

TEST_F(LocalPromptTest, PrintsTheRequestAndThePrompt) {
  request_.preview = Json{{"path", "/tmp/[red]x"}};
  request_.ctx = Json{{"user", "ana"}};
  ask("y\n");
  const std::string out = io_->out_text();
  EXPECT_THAT(out, ::testing::StartsWith("\n"));
  EXPECT_THAT(out, HasSubstr(" HITL Approval Request "));
  EXPECT_THAT(out, HasSubstr("\nTool: write_file\nArguments: {'path': '/tmp/[red]x'}\nContext: {'user': 'ana'}\n"));
  EXPECT_THAT(out, ::testing::EndsWith("\n\nApprove this tool call? (y/n/s) (y): "));
}

TEST_F(LocalPromptTest, EmptyValuesLeaveTheirLinesOutOrShowUnknown) {
  for (const Json& tool : {Json(""), Json(nullptr)}) {
    request_.tool = tool;
    request_.preview = Json::object();
    request_.ctx = Json::object();
    ask("y\n");
    EXPECT_THAT(io_->out_text(), HasSubstr("Tool: unknown\n\nApprove"));
    EXPECT_THAT(io_->out_text(), Not(HasSubstr("Arguments")));
    EXPECT_THAT(io_->out_text(), Not(HasSubstr("Context")));
  }
  request_.preview.reset();
  ask("y\n");
  EXPECT_THAT(io_->out_text(), Not(HasSubstr("Arguments")));
}

TEST_F(LocalPromptTest, TheResultCarriesTheRequestsOwnId) {
  request_.id = "req-77";
  io_ = std::make_shared<console::StringIO>("n\n");
  LocalPromptHandler handler({.io = io_});
  const auto symbol = handler.prompt_for_decision(request_, 10);
  const auto& decision = decision_of(symbol);
  EXPECT_EQ(decision.request_id, "req-77");
  EXPECT_EQ(decision.kind(), "REJECTED");
  EXPECT_EQ(decision.operator_input, "n");
}

TEST_F(LocalPromptTest, TheEnvironmentSwitchApprovesWithoutAsking) {
  struct Case {
    std::string value;
    bool approves;
  };
  const Case cases[] = {{"TRUE", true}, {"True", true}, {"1", false}, {"yes", false}, {" true", false}};
  for (const auto& c : cases) {
    base::env::ScopedVar env("VIRAV_HITL_AUTO_APPROVE", c.value);
    auto holder = std::make_shared<PauseResumeCallback>();
    std::vector<std::string> calls;
    holder->set_renderer(PauseResumeCallback::LiveDisplay{[&] { calls.push_back("pause"); },
                                                          [&] { calls.push_back("resume"); }});
    const auto outcome = ask("n\n", holder);
    if (c.approves) {
      EXPECT_EQ(outcome, (Outcome{"approved", "auto-approved"})) << c.value;
      EXPECT_EQ(io_->out_text(), "");
      EXPECT_TRUE(calls.empty());
    } else {
      EXPECT_EQ(outcome, (Outcome{"rejected", "n"})) << c.value;
      EXPECT_THAT(calls, ElementsAre("pause", "resume"));
    }
  }
}

TEST_F(LocalPromptTest, PauseComesFirstAndResumeAlwaysFollows) {
  auto holder = std::make_shared<PauseResumeCallback>();
  std::vector<std::string> calls;
  holder->set_renderer(PauseResumeCallback::LiveDisplay{
      [&] { calls.push_back("pause:" + io_->out_text()); }, [&] { calls.push_back("resume"); }});
  // Answered.
  EXPECT_EQ(ask("yes\n", holder), (Outcome{"approved", "yes"}));
  EXPECT_THAT(calls, ElementsAre("pause:", "resume"));  // nothing printed before the pause

  // The input ends.
  calls.clear();
  EXPECT_THROW(ask("", holder), base::EOFError);
  EXPECT_THAT(calls, ElementsAre("pause:", "resume"));

  // Printing fails: the request has no context.
  calls.clear();
  request_.ctx.reset();
  EXPECT_THROW(ask("y\n", holder), base::AttributeError);
  EXPECT_THAT(calls, ElementsAre("pause:", "resume"));

  // Pausing fails: nothing is printed or resumed.
  calls.clear();
  request_.ctx = Json::object();
  holder->set_renderer(PauseResumeCallback::LiveDisplay{[&] { throw base::RuntimeError("stuck"); },
                                                        [&] { calls.push_back("resume"); }});
  EXPECT_THROW(ask("y\n", holder), base::RuntimeError);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(io_->out_text(), "");

  // Resuming fails: that failure ends the request.
  holder->set_renderer(PauseResumeCallback::LiveDisplay{[] {}, [] { throw base::ValueError("gone"); }});
  EXPECT_THROW(ask("y\n", holder), base::ValueError);
}

TEST_F(LocalPromptTest, LegacyRuntimeModulesServeToo) {
  ScriptedRuntime legacy(true);
  base::env::ScopedVar mode("ROVID_UVE_ZID_IMPORT_MODE", "legacy");
  EXPECT_EQ(ask("s\n"), (Outcome{"skipped", std::nullopt}));
}

// --- on a real terminal ----------------------------------------------------------

TEST_F(LocalPromptTest, OnATerminalThePromptPausesTheLiveRegionAndIsAnswered) {
  PseudoTerminal pty(12, 60);
  ASSERT_TRUE(pty.ok());
  auto io = std::make_shared<console::IOStreams>(pty.in(), pty.out(), pty.out());
  for (auto s : {console::Stream::in, console::Stream::out, console::Stream::err}) io->set_terminal(s, true);
  io->set_terminal_width(60);
  io->set_terminal_height(12);
  io->set_color_system(console::ColorSystem::standard);
  io->set_no_color(false);

  console::Console run_console({.io = io});
  auto renderer = std::make_shared<LiveRenderer>(run_console, "[green]running tools...[/green]");
  renderer->ensure_live();
  auto holder = std::make_shared<PauseResumeCallback>();
  holder->set_renderer(renderer);
  LocalPromptHandler handler({.pause_resume_callback = holder, .io = io});
  request_.preview = Json{{"path", "notes.txt"}};

  std::optional<Outcome> outcome;
  std::thread runtime_thread([&] { outcome = manager_.request_approval(handler, request_, 30); });
  ASSERT_TRUE(pty.wait_for_output("(y)"));
  EXPECT_FALSE(renderer->is_live());  // paused while asking
  pty.type("Yes\n");
  runtime_thread.join();
  EXPECT_EQ(outcome, (Outcome{"approved", "yes"}));
  EXPECT_TRUE(renderer->is_live());  // resumed afterwards
  renderer->shutdown_live();

  VirtualScreen screen(12, 60);
  screen.feed(pty.output());
  const std::string text = screen.contents();
  EXPECT_THAT(text, HasSubstr("running tools...\n\n"));
  std::string rule;  // across the width, the title in the middle
  for (int i = 0; i < 18; ++i) rule += "─";
  rule += " HITL Approval Request ";
  for (int i = 0; i < 19; ++i) rule += "─";
  EXPECT_THAT(text, HasSubstr("\n" + rule + "\nTool: write_file"));
  EXPECT_THAT(text, HasSubstr("Tool: write_file\nArguments: {'path': 'notes.txt'}\n\nApprove this tool call? (y/n/s) (y): Yes\n"
                              "running tools...\n"));
  // Styles: the question in yellow, the tool label in cyan.
  int row = -1;
  for (int r = 0; r < screen.rows(); ++r) {
    if (screen.row_text(r).starts_with("Approve")) row = r;
  }
  ASSERT_GE(row, 0);
  ASSERT_TRUE(screen.cell(row, 0).fg.has_value());
  EXPECT_EQ(screen.cell(row, 0).fg->index, 3);  // yellow
  ASSERT_TRUE(screen.cell(row - 2, 0).fg.has_value());
  EXPECT_EQ(screen.cell(row - 2, 0).fg->index, 6);  // cyan
}

}  // namespace
}  // namespace zid_test
