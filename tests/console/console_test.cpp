#include <gtest/gtest.h>

#include <sstream>

#include "base/env.hpp"
#include "console/all.hpp"

namespace console {
namespace {

using base::env::ScopedVar;

TEST(Console, WidthComesFromOptionElseColumnsElse80) {
  std::ostringstream out;
  {
    ScopedVar columns("COLUMNS", "57");
    EXPECT_EQ(Console(ConsoleOptions{.out = &out}).width(), 57);
    EXPECT_EQ(Console(ConsoleOptions{.width = 33, .out = &out}).width(), 33);
  }
  {
    ScopedVar columns("COLUMNS", "not a number");
    EXPECT_EQ(Console(ConsoleOptions{.out = &out}).width(), 80);
  }
  ScopedVar columns("COLUMNS", std::nullopt);
  EXPECT_EQ(Console(ConsoleOptions{.out = &out}).width(), 80);
}

TEST(Console, ClearsOnlyATerminalThatIsNotDumb) {
  struct Case {
    bool terminal;
    std::optional<std::string> term;
    bool home;
    std::string written;
  };
  const Case cases[] = {
      {true, "xterm-256color", true, "\x1b[2J\x1b[H"}, {true, std::nullopt, false, "\x1b[2J"},
      {true, "dumb", true, ""},  {true, "UNKNOWN", true, ""}, {false, "xterm", true, ""},
  };
  for (const auto& c : cases) {
    ScopedVar term("TERM", c.term);
    std::ostringstream out;
    Console console(ConsoleOptions{.force_terminal = c.terminal, .color_system = ColorSystem::none, .out = &out});
    console.clear(c.home);
    EXPECT_EQ(out.str(), c.written) << c.term.value_or("(none)");
  }
}

TEST(Console, ColourSwitchesArePresenceOnly) {
  std::ostringstream out;
  ScopedVar zid("ZID_NO_COLOR", std::nullopt);
  {
    ScopedVar no("NO_COLOR", "");
    EXPECT_TRUE(color_disabled_by_environment());
    EXPECT_TRUE(Console(ConsoleOptions{.out = &out}).no_color());
  }
  ScopedVar no("NO_COLOR", std::nullopt);
  EXPECT_FALSE(color_disabled_by_environment());
  EXPECT_FALSE(Console(ConsoleOptions{.out = &out}).no_color());
  ScopedVar zid_on("ZID_NO_COLOR", "0");
  EXPECT_TRUE(Console(ConsoleOptions{.out = &out}).no_color());
}

TEST(Console, DetectsTheColourSystemOfATerminal) {
  struct Case {
    std::optional<std::string> term, colorterm;
    ColorSystem expected;
  } cases[] = {
      {"xterm-256color", std::nullopt, ColorSystem::eight_bit},
      {"xterm", "truecolor", ColorSystem::truecolor},
      {"xterm", "24bit", ColorSystem::truecolor},
      {"xterm", std::nullopt, ColorSystem::standard},
      {"dumb", std::nullopt, ColorSystem::none},
      {"unknown", std::nullopt, ColorSystem::none},
      {"xterm-kitty", std::nullopt, ColorSystem::eight_bit},
      {std::nullopt, std::nullopt, ColorSystem::standard},
  };
  std::ostringstream out;
  for (const auto& c : cases) {
    ScopedVar term("TERM", c.term);
    ScopedVar colorterm("COLORTERM", c.colorterm);
    EXPECT_EQ(detect_color_system(), c.expected) << c.term.value_or("");
    EXPECT_EQ(Console(ConsoleOptions{.force_terminal = true, .out = &out}).color_system(), c.expected);
    EXPECT_EQ(Console(ConsoleOptions{.force_terminal = false, .out = &out}).color_system(),
              ColorSystem::none);
  }
}

TEST(Console, NoColourFlagKeepsAttributesDropsColours) {
  std::ostringstream out;
  Console c(ConsoleOptions{.width = 20, .color_system = ColorSystem::truecolor, .no_color = true,
                           .out = &out});
  c.print("[bold #ff0000]x[/] [red]y[/]");
  EXPECT_EQ(out.str(), "\x1b[1mx\x1b[0m y\n");
}

TEST(Console, DownSamplesForItsColourSystem) {
  const std::pair<ColorSystem, const char*> cases[] = {
      {ColorSystem::truecolor, "\x1b[38;2;64;180;229mx\x1b[0m\n"},
      {ColorSystem::eight_bit, "\x1b[38;5;74mx\x1b[0m\n"},
      {ColorSystem::standard, "\x1b[96mx\x1b[0m\n"},
      {ColorSystem::none, "x\n"},
  };
  for (const auto& [system, expected] : cases) {
    auto c = Console::capture(10, system);
    c->print("[#40B4E5]x[/]");
    EXPECT_EQ(c->captured(), expected) << color_system_name(system);
  }
}

TEST(Console, SoftWrapLeavesLongTextWhole) {
  auto c = Console::capture(5);
  c->print("abc defgh ij");
  // A line keeps the blank after its last word when it fits.
  EXPECT_EQ(c->captured(), "abc \ndefgh\nij\n");
  std::ostringstream out;
  Console soft(ConsoleOptions{.width = 5, .soft_wrap = true, .out = &out});
  soft.print("abc defgh ij");
  EXPECT_EQ(out.str(), "abc defgh ij\n");
}

TEST(Console, CaptureCollectsAndEndsOnRequest) {
  std::ostringstream out;
  Console c(ConsoleOptions{.width = 10, .out = &out});
  c.print("before");
  c.begin_capture();
  c.print("[bold]inside[/]", PrintOptions{.end = ""});
  c.rule();
  EXPECT_EQ(c.end_capture(), "inside──────────\n");
  c.print("after");
  EXPECT_EQ(out.str(), "before\nafter\n");
}

TEST(Console, PrintsWithoutMarkupWhenAsked) {
  auto c = Console::capture(20);
  c->print("[/] not markup", PrintOptions{.markup = false});
  EXPECT_EQ(c->captured(), "[/] not markup\n");
  EXPECT_THROW(c->print("[/] is markup"), MarkupError);
}

}  // namespace
}  // namespace console

namespace console {
namespace {

TEST(Console, PrintedTextCarriesNoControlCharacters) {
  auto c = Console::capture(40, ColorSystem::standard);
  c->print(Text("a\x1b[31mred\x07\rb\xc2\x9b" "c"));
  EXPECT_EQ(c->captured(), "a[31mredbc\n");
  c->clear_captured();
  Line line{Segment{"\x1b[2K", {}, true}, Segment{"x", {}}};
  c->write_control(c->encode({line}));
  EXPECT_EQ(c->captured(), "\x1b[2Kx\n");
}

}  // namespace
}  // namespace console
