#include "rovid_uve/utils/display.hpp"
#include "rovid_uve/utils/detail/display_internal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "base/scoped_override.hpp"
#include "console/io.hpp"
#include "console/console.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace rovid_uve {
namespace {

using base::Json;
using console::ColorSystem;
using console::Console;
using ConsoleFactory = std::function<std::shared_ptr<Console>()>;

// Runs `body` with RICH_AVAILABLE set as given, the process's streams
// replaced by string buffers and consoles captured; gives what reached the
// output stream and what reached the consoles.
struct Output {
  std::string stdout_text;
  std::string console_text;
  int consoles = 0;
};

Output run(bool rich, const std::function<void()>& body, ColorSystem colors = ColorSystem::none) {
  Output out;
  std::vector<std::shared_ptr<Console>> made;
  auto io = std::make_shared<console::StringIO>();
  base::ScopedOverride flag(RICH_AVAILABLE, rich);
  base::ScopedOverride factory(console_factory(), ConsoleFactory([&] {
                                 made.push_back(Console::capture(60, colors));
                                 return made.back();
                               }));
  console::ScopedIO scoped(io);
  body();
  EXPECT_EQ(io->err_text(), "");  // messages are output, not status
  out.stdout_text = io->out_text();
  for (const auto& c : made) out.console_text += c->captured();
  out.consoles = static_cast<int>(made.size());
  return out;
}

const Json kAgent = {{"name", "weather"}, {"id", "a-1"}};

TEST(DisplayPlain, Output) {
  auto out = run(false, [] { print_agent_output("It is sunny."); });
  EXPECT_EQ(out.stdout_text, "\n=== Agent Output ===\nIt is sunny.\n====================\n");
  EXPECT_EQ(out.consoles, 0);
  EXPECT_EQ(run(false, [] { print_agent_output("x", ""); }).stdout_text,
            "\n===  ===\nx\n========\n");
  EXPECT_EQ(run(false, [] { print_agent_output("x", "Ünï"); }).stdout_text,
            "\n=== Ünï ===\nx\n===========\n");
}

TEST(DisplayPlain, CreatedUpdatedDeleted) {
  auto created = run(false, [] { print_agent_created(kAgent, "Ignored title"); });
  EXPECT_EQ(created.stdout_text,
            "✅ Agent 'weather' created successfully!\nID: a-1\nModel: N/A\nType: config\n"
            "Framework: langchain\nVersion: 1.0\n");
  Json full = {{"name", "n"}, {"id", 7}, {"model", nullptr}, {"type", "code"},
               {"framework", "adk"}, {"version", "2.0"}};
  EXPECT_EQ(run(false, [&] { print_agent_created(full); }).stdout_text,
            "✅ Agent 'n' created successfully!\nID: 7\nModel: None\nType: code\n"
            "Framework: adk\nVersion: 2.0\n");
  EXPECT_EQ(run(false, [] { print_agent_updated(kAgent); }).stdout_text,
            "✅ Agent 'weather' updated successfully\n");
  EXPECT_EQ(run(false, [] { print_agent_deleted("a-1"); }).stdout_text,
            "✅ Agent deleted successfully (ID: a-1)\n");
}

TEST(DisplayPlain, MissingAttributes) {
  auto io = std::make_shared<console::StringIO>();
  console::ScopedIO scoped(io);
  base::ScopedOverride flag(RICH_AVAILABLE, false);
  EXPECT_THROW(print_agent_created(Json{{"name", "n"}}), base::AttributeError);
  EXPECT_THROW(print_agent_updated(Json{{"id", "x"}}), base::AttributeError);
  // The success line was printed before the missing id was noticed.
  EXPECT_EQ(io->out_text(), "✅ Agent 'n' created successfully!\n");
}

TEST(DisplayPlain, WritesToStandardOutputByDefault) {
  base::ScopedOverride flag(RICH_AVAILABLE, false);
  testing::internal::CaptureStdout();
  print_agent_deleted("a-1");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "✅ Agent deleted successfully (ID: a-1)\n");
}

TEST(DisplayFactories, FailWithoutTheConsoleLayer) {
  base::ScopedOverride flag(RICH_AVAILABLE, false);
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[] { _create_console(); }, "Rich Console is not available"},
      {[] { _create_text("x"); }, "Rich Text is not available"},
      {[] { _create_panel("x"); }, "ZIDPanel is not available"},
  };
  for (const auto& [call, message] : cases) {
    EXPECT_THAT([&fn = call] { fn(); },
                ThrowsMessage<base::RuntimeError>(StrEq(message)));
  }
  EXPECT_TRUE(_check_rich_available());
}

TEST(DisplayStyled, Panels) {
  auto out = run(true, [] { print_agent_output("It is [not] markup."); });
  EXPECT_EQ(out.stdout_text, "");
  EXPECT_EQ(out.consoles, 1);
  EXPECT_EQ(out.console_text.substr(0, out.console_text.find('\n')),
            " ────────────────────── Agent Output ────────────────────── ");
  EXPECT_NE(out.console_text.find("\n  It is [not] markup."), std::string::npos);

  auto created = run(true, [] { print_agent_created(Json{{"name", "[b]x"}, {"id", "a-1"}}); });
  EXPECT_EQ(created.console_text,
            " ──────────────────── 🤖 Agent Created ──────────────────── \n"
            "  ✅ Agent '[b]x' created successfully!                     \n"
            "                                                            \n"
            "  ID: a-1                                                   \n"
            "  Model: N/A                                                \n"
            "  Type: config                                              \n"
            "  Framework: langchain                                      \n"
            "  Version: 1.0                                              \n"
            " ────────────────────────────────────────────────────────── \n");
}

TEST(DisplayStyled, TitlesAreMarkupInPanelsOnly) {
  auto styled = run(true, [] { print_agent_output("x", "[bold]Run[/bold] 1"); }, ColorSystem::truecolor);
  EXPECT_NE(styled.console_text.find("\x1b[1;38;2;127;160;137mRun"), std::string::npos) << styled.console_text;
  EXPECT_EQ(styled.console_text.find("[bold]"), std::string::npos);
  EXPECT_EQ(run(false, [] { print_agent_output("x", "[bold]Run[/bold] 1"); }).stdout_text,
            "\n=== [bold]Run[/bold] 1 ===\nx\n" + std::string(26, '=') + "\n");
  auto created = run(true, [] { print_agent_created(kAgent, "[i]New[/i]"); });
  EXPECT_EQ(created.console_text.substr(0, created.console_text.find('\n')),
            " ────────────────────────── New ─────────────────────────── ");
}

TEST(DisplayStyled, ValuesEndingInBackslashesShowAsTheyAre) {
  auto created = run(true, [] { print_agent_created(Json{{"name", "w\\"}, {"id", "C:\\runs\\"}}); });
  EXPECT_NE(created.console_text.find("✅ Agent 'w\\' created successfully!"), std::string::npos)
      << created.console_text;
  EXPECT_NE(created.console_text.find("  ID: C:\\runs\\ "), std::string::npos) << created.console_text;
  EXPECT_EQ(run(true, [] { print_agent_deleted("a\\"); }).console_text,
            "✅ Agent deleted successfully (ID: a\\)\n");
}

TEST(DisplayStyled, MissingIdPrintsNothing) {
  // The console is made first, but nothing reaches it.
  auto made = Console::capture(60);
  int consoles = 0;
  {
    base::ScopedOverride factory(console_factory(), ConsoleFactory([&] {
                                   ++consoles;
                                   return made;
                                 }));
    EXPECT_THROW(print_agent_created(Json{{"name", "n"}}), base::AttributeError);
  }
  EXPECT_EQ(consoles, 1);
  EXPECT_EQ(made->captured(), "");
}

TEST(DisplayStyled, SuccessLinesInColour) {
  auto updated = run(true, [] { print_agent_updated(kAgent); }, ColorSystem::truecolor);
  EXPECT_EQ(updated.console_text,
            "\x1b[1;38;2;127;160;137m✅ Agent 'weather' updated successfully\x1b[0m\n");
  auto deleted = run(true, [] { print_agent_deleted("a-1"); });
  EXPECT_EQ(deleted.console_text, "✅ Agent deleted successfully (ID: a-1)\n");
  EXPECT_EQ(DEFAULT_AGENT_CREATED_TITLE, "🤖 Agent Created");
  // Nothing printed when the agent lacks its name.
  EXPECT_THROW(run(true, [] { print_agent_updated(Json{{"id", "x"}}); }), base::AttributeError);
}

}  // namespace
}  // namespace rovid_uve
