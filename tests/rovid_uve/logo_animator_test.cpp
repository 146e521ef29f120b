// The start-up logo animator (it lives in the branding module).
#include <gtest/gtest.h>

#include <functional>

#include "base/env.hpp"
#include "base/utf8.hpp"
#include "console/golden_widths.hpp"
#include "rovid_uve/branding.hpp"

namespace rovid_uve {
namespace {

using base::env::ScopedVar;
using console::ColorSystem;
using console::Console;
using console::Style;

const Style kCentre = Style::parse("bold #FFFFFF");
const Style kFlank = Style::parse("bold #40B4E5");
const Style kBase = Style::parse("#005CB8");

// The style of every character of every line of a frame, by column.
std::vector<std::vector<Style>> styles_by_line(const console::Text& frame) {
  std::vector<std::vector<Style>> out(1);
  const std::string& plain = frame.plain();
  std::size_t pos = 0;
  while (pos < plain.size()) {
    if (plain[pos] == '\n') {
      out.emplace_back();
      ++pos;
      continue;
    }
    std::size_t start = pos;
    base::utf8::decode(plain, pos);
    Style style;
    for (const auto& span : frame.spans())
      if (span.start <= start && span.end >= pos) style += span.style;
    out.back().push_back(style);
  }
  return out;
}

std::shared_ptr<Console> quiet() { return Console::capture(80); }

TEST(LogoAnimator, Fields) {
  LogoAnimator a(quiet());
  EXPECT_EQ(a.logo, ZIDBranding::ZID_LOGO);
  ASSERT_EQ(a.lines.size(), 7u);
  int widest = 0;
  for (int i = 0; i < 6; ++i) widest = std::max(widest, static_cast<int>(base::utf8::length(a.lines[i])));
  EXPECT_EQ(a.max_width, widest);
}

TEST(LogoAnimator, PulseBands) {
  LogoAnimator a(quiet());
  struct Case {
    int step;
    std::function<Style(int column, int line_length)> expected;
  } cases[] = {
      {0, [](int x, int) { return x == 0 ? kCentre : x <= 3 ? kFlank : kBase; }},
      {-3, [](int x, int) { return x == 0 ? kFlank : kBase; }},
      {-4, [](int, int) { return kBase; }},
      {a.max_width + 3, [](int, int) { return kBase; }},
      {a.max_width, [&](int x, int) { return x >= a.max_width - 3 ? kFlank : kBase; }},
      {30, [](int x, int) {
         int d = std::abs(x - 30);
         return d == 0 ? kCentre : d <= 3 ? kFlank : kBase;
       }},
  };
  for (const auto& c : cases) {
    auto lines = styles_by_line(a.generate_frame(c.step));
    ASSERT_EQ(lines.size(), 8u) << c.step;  // seven lines, each ending in a line feed
    EXPECT_TRUE(lines.back().empty());
    for (std::size_t l = 0; l < 7; ++l) {
      int length = static_cast<int>(lines[l].size());
      for (int x = 0; x < length; ++x)
        EXPECT_EQ(lines[l][x], c.expected(x, length)) << "step " << c.step << " line " << l << " col " << x;
    }
  }
  // A step beyond the short tagline but within the letters lights letters only.
  auto lines = styles_by_line(a.generate_frame(30));
  for (const auto& s : lines[6]) EXPECT_EQ(s, kBase);
  EXPECT_EQ(lines[1][30], kCentre);
}

TEST(LogoAnimator, FramesWithStatus) {
  LogoAnimator a(quiet());
  EXPECT_EQ(a.generate_frame(5).plain(), a.logo + "\n");
  EXPECT_EQ(a.generate_frame(5, "Initializing...").plain(), a.logo + "\n\nInitializing...\n");
  auto still = a.static_frame();
  EXPECT_EQ(still.plain(), a.logo);
  EXPECT_TRUE(still.spans().empty());
  EXPECT_EQ(still.style(), kBase);
  EXPECT_EQ(a.static_frame("Initializing...").plain(), a.logo + "\nInitializing...");
  EXPECT_TRUE(a.static_frame("Initializing...").spans().empty());
}

TEST(LogoAnimator, ShouldAnimate) {
  ScopedVar no("NO_COLOR", std::nullopt);
  ScopedVar zid("ZID_NO_COLOR", std::nullopt);
  ScopedVar term("TERM", "xterm-256color");
  auto terminal = [] {
    return std::make_shared<Console>(console::ConsoleOptions{.force_terminal = true, .no_color = false});
  };
  EXPECT_TRUE(LogoAnimator(terminal()).should_animate());
  EXPECT_FALSE(LogoAnimator(std::make_shared<Console>(console::ConsoleOptions{
                                .force_terminal = false, .no_color = false}))
                   .should_animate());
  EXPECT_FALSE(LogoAnimator(std::make_shared<Console>(console::ConsoleOptions{
                                .force_terminal = true, .no_color = true}))
                   .should_animate());
  {
    ScopedVar set("NO_COLOR", "");
    EXPECT_FALSE(LogoAnimator(terminal()).should_animate());
  }
  {
    ScopedVar set("ZID_NO_COLOR", "anything");
    EXPECT_FALSE(LogoAnimator(terminal()).should_animate());
  }
}

TEST(LogoAnimator, StaticFrameWithoutColour) {
  // Colour switched off: the default console prints the static frame plain.
  ScopedVar no("NO_COLOR", "1");
  auto console = ZIDBranding::make_console(true);
  console->begin_capture();
  LogoAnimator a(console);
  EXPECT_FALSE(a.should_animate());
  a.display_static_logo("Starting...");
  std::string out = console->end_capture();
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  zid_test::expect_console_golden("logo_static_no_color.txt", out);
}

}  // namespace
}  // namespace rovid_uve
