#include <gtest/gtest.h>

#include "console/style.hpp"

namespace console {
namespace {

struct SgrCase {
  const char* style;
  ColorSystem system;
  const char* sgr;
};

TEST(Style, RendersEscapeParametersPerColourSystem) {
  const SgrCase cases[] = {
      {"bold #004987", ColorSystem::truecolor, "1;38;2;0;73;135"},
      {"bold #004987", ColorSystem::eight_bit, "1;38;5;24"},
      {"bold #004987", ColorSystem::standard, "1;36"},
      {"bold #004987", ColorSystem::none, ""},
      {"red", ColorSystem::truecolor, "31"},
      {"bright_cyan", ColorSystem::standard, "96"},
      {"grey42", ColorSystem::truecolor, "38;5;242"},
      {"gray42", ColorSystem::eight_bit, "38;5;242"},
      {"grey42", ColorSystem::standard, "90"},
      {"white on red", ColorSystem::standard, "37;41"},
      {"dim italic underline reverse strike", ColorSystem::standard, "2;3;4;7;9"},
      {"color(208)", ColorSystem::eight_bit, "38;5;208"},
      {"#FFFFFF", ColorSystem::eight_bit, "38;5;231"},
      {"none", ColorSystem::truecolor, ""},
      {"not bold", ColorSystem::truecolor, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Style::parse(c.style).sgr(c.system), c.sgr) << c.style << " / "
                                                          << color_system_name(c.system);
}

TEST(Style, CombinesWithTheUpperStyleWinning) {
  Style base = Style::parse("bold red on white");
  Style over = Style::parse("not bold blue");
  Style combined = base + over;
  EXPECT_FALSE(combined.bold());
  EXPECT_EQ(combined.to_string(), "not bold color(4) on color(7)");
  EXPECT_EQ((Style::parse("dim") + Style()).to_string(), "dim");
  EXPECT_TRUE(Style::parse("none").is_null());
}

TEST(Style, RejectsUnknownWordsWithAClearMessage) {
  try {
    Style::parse("bold purpleish");
    FAIL() << "no error";
  } catch (const StyleSyntaxError& e) {
    EXPECT_STREQ(e.what(),
                 "unable to parse bold purpleish: 'purpleish' is not a style attribute or color");
  }
  EXPECT_THROW(Style::parse("#12345"), StyleSyntaxError);
  EXPECT_THROW(Style::parse("red on"), StyleSyntaxError);
  EXPECT_THROW(Style::parse("color(256)"), StyleSyntaxError);
  EXPECT_FALSE(Style::try_parse("not blue").has_value());
}

TEST(Style, DropsColoursButKeepsAttributesWithoutColour) {
  Style s = Style::parse("bold #7FA089 on black").without_color();
  EXPECT_EQ(s.sgr(ColorSystem::truecolor), "1");
}

TEST(Color, DownSamplesToTheNearestPaletteEntry) {
  EXPECT_EQ(Color::parse("#ff0000")->downgrade(ColorSystem::standard), Color::standard(9));
  EXPECT_EQ(Color::parse("#800000")->downgrade(ColorSystem::standard), Color::standard(1));
  EXPECT_EQ(Color::parse("#000000")->downgrade(ColorSystem::eight_bit), Color::eight_bit(16));
  EXPECT_EQ(Color::parse("#808080")->downgrade(ColorSystem::eight_bit), Color::eight_bit(244));
  EXPECT_EQ(Color::parse("rgb(0, 73, 135)"), Color::rgb(0, 73, 135));
  EXPECT_FALSE(Color::parse("rgb(1,2)").has_value());
}

}  // namespace
}  // namespace console
