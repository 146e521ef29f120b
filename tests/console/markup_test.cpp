#include <gtest/gtest.h>

#include "console/markup.hpp"

namespace console {
namespace {

TEST(Markup, OpensAndClosesNestedStyles) {
  Text t = render_markup("a[bold]b[red]c[/red]d[/]e");
  EXPECT_EQ(t.plain(), "abcde");
  Line line = t.to_line();
  ASSERT_EQ(line.size(), 5u);
  EXPECT_EQ(line[1].text, "b");
  EXPECT_EQ(line[1].style.to_string(), "bold");
  EXPECT_EQ(line[2].style.to_string(), "bold color(1)");
  EXPECT_EQ(line[3].style.to_string(), "bold");
  EXPECT_TRUE(line[4].style.is_null());
}

TEST(Markup, ClosesTheNamedTagAndLeavesOthersOpen) {
  Text t = render_markup("[bold #004987]x[italic]y[/bold #004987]z");
  EXPECT_EQ(t.plain(), "xyz");
  Line line = t.to_line();
  ASSERT_EQ(line.size(), 3u);
  EXPECT_EQ(line[1].style.to_string(), "bold italic #004987");
  EXPECT_EQ(line[2].style.to_string(), "italic");  // still open, closed at the end
}

TEST(Markup, LeavesNonTagBracketsAndEscapesAlone) {
  EXPECT_EQ(render_markup("list[0] and [1, 2] and [ ]").plain(), "list[0] and [1, 2] and [ ]");
  EXPECT_EQ(render_markup("\\[bold]x").plain(), "[bold]x");
  EXPECT_EQ(render_markup("\\\\[bold]x").plain(), "\\x");
  EXPECT_EQ(render_markup("[unknownstyle]x[/unknownstyle]").plain(), "x");
}

TEST(Markup, MalformedClosingTagsAreErrors) {
  struct Case {
    const char* markup;
    const char* message;
  } cases[] = {
      {"text[/]", "closing tag '[/]' at position 4 has nothing to close"},
      {"[bold]x[/red]", "closing tag '[/red]' at position 7 doesn't match any open tag"},
  };
  for (const auto& c : cases) {
    try {
      render_markup(c.markup);
      ADD_FAILURE() << "no error for " << c.markup;
    } catch (const MarkupError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Markup, EscapeRoundTripsAnyValue) {
  const char* values[] = {"[bold]", "[/]", "a\\", "x\\[b]", "[1]", "plain", "[#fff]x[/#fff]"};
  for (const char* v : values) {
    EXPECT_EQ(render_markup("[red]" + escape(v) + "[/red]").plain(), v) << v;
  }
  EXPECT_EQ(escape("[bold]"), "\\[bold]");
  EXPECT_EQ(escape("[1]"), "[1]");
}

}  // namespace
}  // namespace console
