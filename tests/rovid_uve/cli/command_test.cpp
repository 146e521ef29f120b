// The command layer: help layout, usage errors, exit statuses, option
// processing order and invoking one command from another.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rovid_uve/cli/command/command.hpp"
#include "rovid_uve/cli/command/help.hpp"
#include "rovid_uve/cli/command/run.hpp"
#include "rovid_uve/cli/context.hpp"
#include "rovid_uve/cli/cli_test_support.hpp"
#include "support/golden.hpp"

namespace rovid_uve::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct ShowParams {
  std::string name;
  long long limit = 10;
  std::vector<std::string> tags;
  std::optional<std::string> secret;
  bool verbose = false;
};

struct ListParams {
  long long limit = 25;
  std::optional<std::string> filter;
};

// What the handlers saw, for the assertions.
struct Seen {
  std::optional<ShowParams> show;
  std::optional<ListParams> list;
  std::string view;
  std::vector<std::string> events;
};

struct EmptyParams {};

std::shared_ptr<Command> make_list(Seen& seen) {
  auto builder = CommandBuilder<ListParams>(
      "list", "List every thing there is in the whole wide world of things and then some more.");
  builder.option({"--limit"}, &ListParams::limit, {.help = "Rows per page", .shown_default = "25"})
      .option({"--filter"}, &ListParams::filter, {.help = "Only names containing this"})
      .handler([&seen](Context& ctx, ListParams& params) {
        seen.list = params;
        seen.view = get_view(&ctx);
        if (params.filter == "boom") throw CommandError("list failed");
        if (params.filter == "exit") ctx.exit(4);
      });
  output_flags(builder.spec());
  return builder.build();
}

std::shared_ptr<Command> make_things(Seen& seen) {
  auto show = CommandBuilder<ShowParams>("show", "Show one thing.\n\nLooks the thing up by NAME and prints it.");
  show.argument("name", &ShowParams::name)
      .option({"--limit", "-l"}, &ShowParams::limit, {.help = "How many", .shown_default = "10"})
      .multiple({"--tag"}, &ShowParams::tags, {.help = "A tag to match (repeatable)"})
      .option({"--secret"}, &ShowParams::secret, {.help = "Never shown", .hidden = true})
      .flag({"--verbose", "-v"}, &ShowParams::verbose, {.help = "Say more"})
      .handler([&seen](Context& ctx, ShowParams& params) {
        seen.show = params;
        seen.view = get_view(&ctx);
        if (params.name == "fail") throw CommandError("thing 'fail' is broken");
        if (params.name == "abort") throw Abort();
        if (params.name == "exit3") ctx.exit(3);
        if (params.name == "usage") throw UsageError("NAME must not be 'usage'");
        if (params.name == "crash") throw std::runtime_error("unexpected");
      });
  output_flags(show.spec());

  auto internal = CommandBuilder<EmptyParams>("internal", "Not for users.").hidden().build();
  return CommandBuilder<EmptyParams>("things", "Manage things.\n\nEvery thing has a NAME.")
      .group()
      .subcommand(show.build())
      .subcommand(make_list(seen))
      .subcommand(internal)
      .handler([&seen](Context& ctx, EmptyParams&) {
        seen.events.push_back("things:" + ctx.invoked_subcommand.value_or("-"));
      })
      .build();
}

std::shared_ptr<Command> make_root(Seen& seen) {
  return CommandBuilder<EmptyParams>("main", "A test program.")
      .group()
      .subcommand(make_things(seen))
      .build();
}

TEST(HelpTest, GroupsCommandsAndBareGroupsHaveTheirGoldenHelp) {
  Seen seen;
  const auto root = make_root(seen);
  const struct {
    std::vector<std::string> args;
    std::string golden;
  } cases[] = {
      {{"--help"}, "cli/help/demo_root.txt"},
      {{"things", "--help"}, "cli/help/demo_things.txt"},
      {{"things"}, "cli/help/demo_things.txt"},
      {{"things", "show", "--help"}, "cli/help/demo_things_show.txt"},
      {{"things", "list", "--help"}, "cli/help/demo_things_list.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto outcome = zid_test::run_cli(*root, c.args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    zid_test::expect_golden(c.golden, outcome.out);
  }
  EXPECT_TRUE(seen.events.empty()) << "help runs no handler";
}

TEST(HelpTest, HiddenOptionsAndCommandsNeverShow) {
  Seen seen;
  const auto root = make_root(seen);
  EXPECT_THAT(zid_test::run_cli(*root, {"things", "show", "--help"}).out, Not(HasSubstr("--secret")));
  EXPECT_THAT(zid_test::run_cli(*root, {"things", "--help"}).out, Not(HasSubstr("internal")));
  // Hidden things still work.
  EXPECT_EQ(zid_test::run_cli(*root, {"things", "show", "x", "--secret", "s"}).status, 0);
  EXPECT_EQ(seen.show->secret, "s");
}

TEST(HelpTest, WrapsWordsAndCutsShortHelp) {
  EXPECT_EQ(wrap_words("one two three four", 9, "  "), (std::vector<std::string>{"  one two", "  three", "  four"}));
  EXPECT_EQ(wrap_words("", 10, "  "), std::vector<std::string>{});
  Command command;
  command.help = "\nFirst line of the help.\nSecond line.";
  EXPECT_EQ(short_help(command, 40), "First line of the help.");
  EXPECT_EQ(short_help(command, 16), "First line of...");
  EXPECT_EQ(short_help(command, 15), "First line...");
  EXPECT_EQ(wrap_words("Rows  [default: 25]", 40, ""), std::vector<std::string>{"Rows  [default: 25]"});
  EXPECT_EQ(help_width(200), 78);
  EXPECT_EQ(help_width(60), 58);
  EXPECT_EQ(help_width(20), 50);
}

TEST(UsageErrorTest, WrongCommandLinesExitTwoWithTheirMessage) {
  Seen seen;
  const auto root = make_root(seen);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"things", "show"}, "Missing argument 'NAME'."},
      {{"things", "show", "x", "--limit", "abc"}, "Invalid value for '--limit' / '-l': 'abc' is not a valid integer."},
      {{"things", "show", "x", "-o", "yaml"},
       "Invalid value for '-o' / '--output' / '--view': 'yaml' is not one of 'rich', 'plain', 'json', 'md'."},
      {{"things", "show", "x", "--view", "JSON"},
       "Invalid value for '-o' / '--output' / '--view': 'JSON' is not one of 'rich', 'plain', 'json', 'md'."},
      {{"things", "show", "x", "--nope"}, "No such option: --nope"},
      {{"things", "nope"}, "No such command 'nope'."},
      {{"nope"}, "No such command 'nope'."},
      {{"things", "show", "x", "y"}, "Got unexpected extra argument (y)"},
      {{"things", "show", "x", "y", "z"}, "Got unexpected extra arguments (y z)"},
      {{"things", "show", "x", "--limit"}, "Option '--limit' requires an argument."},
      {{"things", "--json"}, "No such option: --json"},
      {{"things", "show", "x", "--verbose=no"}, "Option '--verbose' does not take a value."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto outcome = zid_test::run_cli(*root, c.args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.err, HasSubstr("\n\nError: " + c.message + "\n"));
  }
  EXPECT_FALSE(seen.show.has_value()) << "no handler runs on a usage error";
}

TEST(UsageErrorTest, ShowsTheUsageAndHelpHintOfTheCommandAtFault) {
  Seen seen;
  const auto root = make_root(seen);
  EXPECT_EQ(zid_test::run_cli(*root, {"things", "show"}).err,
            "Usage: zid things show [OPTIONS] NAME\n"
            "Try 'zid things show --help' for help.\n"
            "\n"
            "Error: Missing argument 'NAME'.\n");
  EXPECT_EQ(zid_test::run_cli(*root, {"things", "show", "usage"}).err,
            "Usage: zid things show [OPTIONS] NAME\n"
            "Try 'zid things show --help' for help.\n"
            "\n"
            "Error: NAME must not be 'usage'\n");
}

TEST(ExitStatusTest, FailuresMapToStatusesInOnePlace) {
  Seen seen;
  const auto root = make_root(seen);
  const struct {
    std::string name;
    int status;
    std::string err;
  } cases[] = {
      {"ok", 0, ""},
      {"fail", 1, "Error: thing 'fail' is broken\n"},
      {"abort", 1, "Aborted!\n"},
      {"exit3", 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = zid_test::run_cli(*root, {"things", "show", c.name});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
  }
  // A failure no command reports itself reaches the program's caller.
  EXPECT_THROW(zid_test::run_cli(*root, {"things", "show", "crash"}), std::runtime_error);
}

TEST(OptionTest, ValuesReachTheParameterStructAndDefaultsStay) {
  Seen seen;
  const auto root = make_root(seen);
  ASSERT_EQ(zid_test::run_cli(*root, {"things", "show", "gear", "-l", "7", "--tag", "a", "--tag=b", "-v"}).status, 0);
  EXPECT_EQ(seen.show->name, "gear");
  EXPECT_EQ(seen.show->limit, 7);
  EXPECT_EQ(seen.show->tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(seen.show->verbose);
  EXPECT_EQ(seen.events, (std::vector<std::string>{"things:show"})) << "the group's handler ran first";

  ASSERT_EQ(zid_test::run_cli(*root, {"things", "show", "gear", "--limit", "1", "--limit", "2"}).status, 0);
  EXPECT_EQ(seen.show->limit, 2) << "the last value of a repeated option counts";

  ASSERT_EQ(zid_test::run_cli(*root, {"things", "show", "gear"}).status, 0);
  EXPECT_EQ(seen.show->limit, 10);
  EXPECT_FALSE(seen.show->verbose);
  EXPECT_TRUE(seen.show->tags.empty());
  EXPECT_EQ(seen.view, "rich");
}

TEST(OptionTest, OfTwoOutputFlagsTheLaterOnTheLineWins) {
  Seen seen;
  const auto root = make_root(seen);
  const struct {
    std::vector<std::string> flags;
    std::string view;
  } cases[] = {
      {{"-o", "plain", "--json"}, "json"},
      {{"--json", "-o", "plain"}, "plain"},
      {{"--json", "--output", "md"}, "md"},
      {{"--view", "md", "--json"}, "json"},
      {{"--json"}, "json"},
      {{}, "rich"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    std::vector<std::string> args{"things", "show", "x"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(zid_test::run_cli(*root, args).status, 0);
    EXPECT_EQ(seen.view, c.view);
  }
}

TEST(InvokeTest, RunsAnotherCommandWithDefaultsAndOverridesAndLetsFailuresThrough) {
  Seen seen;
  auto list = make_list(seen);
  struct CallerParams {};
  std::vector<std::string> caught;
  auto caller = CommandBuilder<CallerParams>("caller", "Calls list.")
                    .handler([&](Context& ctx, CallerParams&) {
                      ctx.ensure_object().set("view", std::string("plain"));
                      invoke<ListParams>(ctx, *list, [](ListParams& p) { p.filter = "abc"; });
                      try {
                        invoke<ListParams>(ctx, *list, [](ListParams& p) { p.filter = "boom"; });
                      } catch (const CommandError& error) {
                        caught.push_back(error.message());
                      }
                      try {
                        invoke<ListParams>(ctx, *list, [](ListParams& p) { p.filter = "exit"; });
                      } catch (const Exit& exit) {
                        caught.push_back("exit " + std::to_string(exit.code()));
                      }
                      EXPECT_THROW(invoke<ShowParams>(ctx, *list), base::TypeError);
                    })
                    .build();
  const auto root = CommandBuilder<EmptyParams>("main", "").group().subcommand(caller).build();
  const auto outcome = zid_test::run_cli(*root, {"caller"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(caught, (std::vector<std::string>{"list failed", "exit 4"}));
  ASSERT_TRUE(seen.list.has_value());
  EXPECT_EQ(seen.list->limit, 25) << "the default";
  EXPECT_EQ(seen.view, "plain") << "no option callback ran, so the caller's view stands";
}

TEST(CommandTest, ALaterCommandOfTheSameNameReplacesTheEarlier) {
  Command group;
  auto first = std::make_shared<Command>();
  first->name = "update";
  first->help = "first";
  auto second = std::make_shared<Command>();
  second->name = "update";
  second->help = "second";
  group.add_subcommand(first);
  group.add_subcommand(second);
  ASSERT_EQ(group.subcommands.size(), 1u);
  EXPECT_EQ(group.find_subcommand("update")->help, "second");
  EXPECT_TRUE(group.is_group);
}

TEST(CommandTest, AnOptionWithAFlagValueTakesItWhenGivenAlone) {
  struct KeyParams {
    std::string name;
    std::optional<std::string> key;
    bool yes = false;
  };
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> key;
    std::string name;
  };
  const std::vector<Case> cases = {
      {{"add", "prod"}, std::nullopt, "prod"},
      {{"add", "prod", "--key"}, "-", "prod"},
      {{"add", "prod", "--key", "--yes"}, "-", "prod"},
      {{"add", "prod", "--key", "-"}, "-", "prod"},
      {{"add", "prod", "--key", "k-1"}, "k-1", "prod"},
      {{"add", "--key", "k-2", "prod"}, "k-2", "prod"},
      {{"add", "prod", "--key=k-3"}, "k-3", "prod"},
      {{"add", "prod", "--key", ""}, "", "prod"},
      {{"add", "prod", "--key", "true"}, "true", "prod"},
  };
  for (const auto& c : cases) {
    std::optional<KeyParams> seen;
    const auto add = CommandBuilder<KeyParams>("add", "Add.")
                         .argument("name", &KeyParams::name)
                         .option({"--key"}, &KeyParams::key, {.help = "The key", .flag_value = "-"})
                         .flag({"--yes"}, &KeyParams::yes, {.help = "Yes"})
                         .handler([&seen](Context&, KeyParams& params) { seen = params; })
                         .build();
    const auto root = CommandBuilder<EmptyParams>("main", "").group().subcommand(add).build();
    const auto outcome = zid_test::run_cli(*root, c.args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->key, c.key) << c.args.back();
    EXPECT_EQ(seen->name, c.name);
    if (c.args.size() > 3 && c.args[3] == "--yes") {
      EXPECT_TRUE(seen->yes);
    }
  }
  // Help shows it as an option taking text.
  const auto add = CommandBuilder<KeyParams>("add", "Add.")
                       .option({"--key"}, &KeyParams::key, {.help = "The key", .flag_value = "-"})
                       .build();
  const auto root = CommandBuilder<EmptyParams>("main", "").group().subcommand(add).build();
  EXPECT_THAT(zid_test::run_cli(*root, {"add", "--help"}).out, HasSubstr("--key TEXT  The key"));
}

}  // namespace
}  // namespace rovid_uve::cli
