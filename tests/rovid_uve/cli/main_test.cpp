// The root command: its help, the keys it writes, its start-up decisions and
// the helpers behind them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "base/env.hpp"
#include "base/logging.hpp"
#include "rovid_uve/cli/cli_test_support.hpp"
#include "rovid_uve/cli/context.hpp"
#include "rovid_uve/cli/core/output.hpp"
#include "rovid_uve/cli/main.hpp"
#include "support/golden.hpp"

namespace rovid_uve::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The real root with a probe command that records the context object and
// the view it was run with.
struct Probe {
  std::shared_ptr<Command> root;
  std::vector<std::string> keys;
  std::string view;
  bool ran = false;
};

struct ProbeParams {};

std::unique_ptr<Probe> make_probe() {
  auto probe = std::make_unique<Probe>();
  probe->root = build_root_command();
  auto command = CommandBuilder<ProbeParams>("probe", "Record the context.");
  command.handler([p = probe.get()](Context& ctx, ProbeParams&) {
    p->ran = true;
    p->keys = ctx.obj ? ctx.obj->keys() : std::vector<std::string>{};
    p->view = get_view(&ctx);
  });
  output_flags(command.spec());
  probe->root->add_subcommand(command.build());
  return probe;
}

TEST(RootHelpTest, TheRootHelpIsGoldenAndLeavesHiddenOptionsOut) {
  zid_test::ScopedLaunchSlots slots;
  const auto outcome = zid_test::run_cli(root_command(), {"--help"});
  EXPECT_EQ(outcome.status, 0);
  zid_test::expect_golden("cli/help/zid.txt", outcome.out);
  for (const char* hidden : {"--api-url", "--api-key", "--account"})
    EXPECT_THAT(outcome.out, Not(HasSubstr(hidden)));
}

TEST(RootHelpTest, EveryAttachedCommandHasItsGoldenHelpAndGroupsCalledBarePrintIt) {
  zid_test::ScopedLaunchSlots slots;
  ASSERT_FALSE(root_command().subcommands.empty());
  for (const auto& command : root_command().subcommands) {
    SCOPED_TRACE(command->name);
    const auto help = zid_test::run_cli(root_command(), {"--no-tty", command->name, "--help"});
    EXPECT_EQ(help.status, 0);
    zid_test::expect_golden("cli/help/zid_" + command->name + ".txt", help.out);
    if (command->is_group) {
      const auto bare = zid_test::run_cli(root_command(), {"--no-tty", command->name});
      EXPECT_EQ(bare.status, 0);
      EXPECT_EQ(bare.out, help.out);
    }
  }
}

TEST(RootHelpTest, WithoutSubcommandAndWithoutTerminalsTheHelpIsPrinted) {
  zid_test::ScopedLaunchSlots slots;
  const std::string help = zid_test::run_cli(root_command(), {"--help"}).out;
  for (const auto& [in, out] : {std::pair{false, false}, {true, false}, {false, true}}) {
    SCOPED_TRACE(std::to_string(in) + std::to_string(out));
    const auto outcome = zid_test::run_cli(root_command(), {}, nullptr, zid_test::test_io(in, out));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, help);
  }
}

TEST(RootOptionsTest, VersionPrintsTheVersionLineBeforeTheRootRuns) {
  zid_test::ScopedLaunchSlots slots;
  base::env::ScopedVar robot("ZID_ROBOT_LOGO", "1");
  auto obj = std::make_shared<ContextObject>();
  const auto outcome = zid_test::run_cli(root_command(), {"--version", "--robot"}, obj);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "zid, version " + sdk_version() + "\n");
  EXPECT_TRUE(obj->keys().empty());
  EXPECT_EQ(base::env::get("ZID_ROBOT_LOGO"), "1");
}

TEST(RootOptionsTest, ABadViewIsAUsageError) {
  const auto outcome = zid_test::run_cli(root_command(), {"--view", "yaml"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "Usage: zid [OPTIONS] COMMAND [ARGS]...\n"
            "Try 'zid --help' for help.\n\n"
            "Error: Invalid value for '--view': 'yaml' is not one of 'rich', 'plain', 'json', 'md'.\n");
  EXPECT_EQ(zid_test::run_cli(root_command(), {"--timeout", "soon"}).status, 2);
}

TEST(RootOptionsTest, ErrorsComeInTheOrderOfProcessing) {
  zid_test::ScopedLaunchSlots slots;
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      // Unknown options first, then eager options, then values, then words.
      {{"--version", "--bogus"}, 2, "Error: No such option: --bogus\n"},
      {{"--version", "nope"}, 0, ""},
      {{"--version", "--view", "yaml"}, 0, ""},
      {{"--view", "yaml", "nope"}, 2, "Error: Invalid value for '--view'"},
      {{"nope"}, 2, "Error: No such command 'nope'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto outcome = zid_test::run_cli(root_command(), c.args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_THAT(outcome.err, HasSubstr(c.err));
  }
}

TEST(RootOptionsTest, TheRootWritesItsKeysAndKeepsOthers) {
  zid_test::ScopedLaunchSlots slots;
  auto probe = make_probe();
  auto obj = std::make_shared<ContextObject>();
  obj->set("custom", 7);
  obj->set("view", std::string("md"));
  ASSERT_EQ(zid_test::run_cli(*probe->root, {"--timeout", "5", "--account", "prod", "probe"}, obj).status, 0);
  EXPECT_EQ(probe->keys, (std::vector<std::string>{"custom", "view", "api_url", "api_key", "timeout",
                                                   "account_name", "classic", "robot", "tty",
                                                   "_preferred_console"}));
  EXPECT_EQ(*obj->get_if<int>("custom"), 7);
  EXPECT_EQ(*obj->get_if<std::string>("view"), "rich");
  EXPECT_EQ(*obj->get_if<double>("timeout"), 5.0);
  EXPECT_EQ(*obj->get_if<std::string>("account_name"), "prod");
  EXPECT_FALSE(obj->find("api_url")->has_value()) << "present, None";
  EXPECT_EQ(*obj->get_if<bool>("tty"), true);

  auto fresh = std::make_shared<ContextObject>();
  ASSERT_EQ(zid_test::run_cli(*probe->root, {"--no-tty", "probe"}, fresh).status, 0);
  EXPECT_EQ(*fresh->get_if<double>("timeout"), 30.0);
  EXPECT_EQ(*fresh->get_if<bool>("tty"), false);
  EXPECT_FALSE(fresh->contains("_preferred_console")) << "no update notice without a terminal renderer";
}

TEST(RootOptionsTest, RobotSetsTheLogoVariableAndItsAbsenceRemovesIt) {
  zid_test::ScopedLaunchSlots slots;
  auto probe = make_probe();
  base::env::ScopedVar robot("ZID_ROBOT_LOGO", "1");
  ASSERT_EQ(zid_test::run_cli(*probe->root, {"probe"}).status, 0);
  EXPECT_FALSE(base::env::is_set("ZID_ROBOT_LOGO"));
  ASSERT_EQ(zid_test::run_cli(*probe->root, {"--robot", "probe"}).status, 0);
  EXPECT_EQ(base::env::get("ZID_ROBOT_LOGO"), "1");
}

TEST(RootOptionsTest, SubcommandOutputFlagsOverrideTheRootView) {
  zid_test::ScopedLaunchSlots slots;
  auto probe = make_probe();
  const struct {
    std::vector<std::string> args;
    std::string view;
  } cases[] = {
      {{"--view", "json", "probe"}, "json"},
      {{"--view", "json", "probe", "-o", "md"}, "md"},
      {{"probe", "-o", "plain", "--json"}, "json"},
      {{"probe", "--json", "-o", "plain"}, "plain"},
      {{"--view", "plain", "probe"}, "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ASSERT_EQ(zid_test::run_cli(*probe->root, c.args).status, 0);
    EXPECT_EQ(probe->view, c.view);
  }
}

// A palette session that records that it ran.
class RecordingSession : public SlashSessionBase {
 public:
  explicit RecordingSession(int& runs) : runs_(runs) {}
  void run() override { ++runs_; }

 private:
  int& runs_;
};

TEST(RootLaunchTest, OnATerminalTheHomeComesFirstThenThePaletteThenTheHelp) {
  zid_test::ScopedLaunchSlots slots;
  int home = 0, palette = 0;
  auto terminal = [] { return zid_test::test_io(true, true); };

  // Neither part built in: the help.
  auto outcome = zid_test::run_cli(root_command(), {}, nullptr, terminal());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_THAT(outcome.out, HasSubstr("Usage: zid [OPTIONS] COMMAND [ARGS]..."));

  launch_slots().slash_session = [&](Context&) { return std::make_unique<RecordingSession>(palette); };
  outcome = zid_test::run_cli(root_command(), {}, nullptr, terminal());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(palette, 1);

  launch_slots().tui_home = [&](Context&) { ++home; };
  EXPECT_EQ(zid_test::run_cli(root_command(), {}, nullptr, terminal()).status, 0);
  EXPECT_EQ(home, 1);
  EXPECT_EQ(palette, 1);

  // --classic skips the home; --no-tty skips both.
  EXPECT_EQ(zid_test::run_cli(root_command(), {"--classic"}, nullptr, terminal()).status, 0);
  EXPECT_EQ(palette, 2);
  outcome = zid_test::run_cli(root_command(), {"--no-tty"}, nullptr, terminal());
  EXPECT_THAT(outcome.out, HasSubstr("Usage: zid"));
  EXPECT_EQ(home, 1);
  EXPECT_EQ(palette, 2);

  // A palette factory that gives no session falls back to the help.
  launch_slots().tui_home = nullptr;
  launch_slots().slash_session = [](Context&) { return std::unique_ptr<SlashSessionBase>(); };
  EXPECT_THAT(zid_test::run_cli(root_command(), {}, nullptr, terminal()).out, HasSubstr("Usage: zid"));
}

TEST(RootLaunchTest, DecisionsFollowClassicModeTtyTerminalsAndWhatIsBuiltIn) {
  zid_test::ScopedLaunchSlots slots;
  const struct {
    std::optional<bool> classic, tty;
    std::optional<std::string> classic_env;
    bool in, out, home_built;
    bool tui, slash;
  } cases[] = {
      {{}, {}, {}, true, true, true, true, true},
      {true, {}, {}, true, true, true, false, true},
      {{}, {}, " 1 ", true, true, true, false, true},
      {{}, {}, "true", true, true, true, true, true},
      {{}, {}, "0", true, true, true, true, true},
      {{}, {}, "", true, true, true, true, true},
      {{}, false, {}, true, true, true, false, false},
      {{}, {}, {}, true, false, true, false, false},
      {{}, {}, {}, false, true, true, false, false},
      {{}, {}, {}, true, true, false, false, true},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("row " + std::to_string(row++));
    base::env::ScopedVar env("ZID_CLASSIC_MODE", c.classic_env);
    launch_slots().tui_home = c.home_built ? std::function<void(Context&)>([](Context&) {}) : nullptr;
    Command command;
    Context ctx(command, "zid", nullptr, zid_test::test_io(c.in, c.out));
    if (c.classic || c.tty) {
      ctx.ensure_object();
      if (c.classic) ctx.obj->set("classic", *c.classic);
      if (c.tty) ctx.obj->set("tty", *c.tty);
    }
    EXPECT_EQ(should_launch_tui(ctx), c.tui);
    EXPECT_EQ(should_launch_slash(ctx), c.slash);
  }
}

TEST(RootHelpersTest, QuietingLoggersKeepsSetLevelsAndOwnHandlers) {
  auto& client = base::logging::get_logger("rovid_uve.client");
  auto& session = base::logging::get_logger("http.session");
  auto& transfer = base::logging::get_logger("http.transfer");
  const int saved_level = session.level();
  // Building a client elsewhere in this process gives its logger a handler of
  // its own; this case is about a logger without one.
  const auto client_handlers = client.handlers();
  client.clear_handlers();
  for (auto* logger : {&client, &session, &transfer}) logger->set_propagate(true);
  client.set_level(base::logging::NOTSET);
  session.set_level(base::logging::DEBUG);
  auto own = std::make_shared<base::logging::CaptureHandler>();
  transfer.add_handler(own);

  suppress_chatty_loggers();
  suppress_chatty_loggers();
  EXPECT_EQ(client.level(), base::logging::WARNING);
  EXPECT_FALSE(client.propagate());
  EXPECT_EQ(session.level(), base::logging::DEBUG);
  EXPECT_TRUE(transfer.propagate());

  transfer.remove_handler(own);
  session.set_level(saved_level);
  for (auto* logger : {&client, &session, &transfer}) logger->set_propagate(true);
  client.set_level(base::logging::NOTSET);
  for (const auto& handler : client_handlers) client.add_handler(handler);
}

TEST(RootHelpersTest, StartupTimingIsLoggedOnlyAtDebugLevel) {
  {
    base::logging::Capture capture("rovid_uve.cli.main", base::logging::INFO);
    log_startup_timing("route selection", monotonic_seconds());
    EXPECT_TRUE(capture.messages().empty());
  }
  base::logging::Capture capture("rovid_uve.cli.main", base::logging::DEBUG);
  log_startup_timing("route selection", monotonic_seconds() - 0.0123456);
  ASSERT_EQ(capture.messages().size(), 1u);
  const std::string message = capture.messages().front();
  EXPECT_TRUE(std::regex_match(message, std::regex(R"(CLI startup route selection took 12\.\d\dms)"))) << message;
}

TEST(RootHelpersTest, RunningFromSourceIsATextPrefixTest) {
  EXPECT_FALSE(running_from_source("/usr/local/bin/zid", {"/usr/lib/", "/usr/local/bin/"}));
  EXPECT_TRUE(running_from_source("/home/me/src/build/src/zid", {"/usr/local/bin/"}));
  EXPECT_TRUE(running_from_source("", {"/usr/local/bin/"}));
  EXPECT_TRUE(running_from_source("/usr/local/bin/zid", {}));
  EXPECT_TRUE(running_from_source("/USR/local/bin/zid", {"/usr/local/bin/"})) << "no case folding";
}

TEST(RootHelpersTest, NoUpdateCheckRunsFromABuildTree) {
  zid_test::ScopedLaunchSlots slots;
  int calls = 0;
  launch_slots().update_notifier = [&](const std::string&, console::Console&, Context&, std::string_view) {
    ++calls;
    return std::optional<bool>(true);
  };
  ASSERT_TRUE(running_from_source()) << "the tests run from the build tree";
  Command command;
  Context ctx(command, "zid");
  console::Console console;
  EXPECT_EQ(maybe_notify_update("1.0", console, ctx, "update"), std::nullopt);
  EXPECT_EQ(calls, 0);
}

TEST(RootHelpersTest, TheScreenIsClearedOnlyOnATerminal) {
  auto piped = zid_test::test_io(false, false);
  clear_terminal_for_tui_handoff(piped);
  EXPECT_EQ(piped->out_text(), "");
  auto terminal = zid_test::test_io(true, true);
  clear_terminal_for_tui_handoff(terminal);
  EXPECT_EQ(terminal->out_text(), "\x1b[2J\x1b[H");
}

}  // namespace
}  // namespace rovid_uve::cli
