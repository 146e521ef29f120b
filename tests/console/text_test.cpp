#include <gtest/gtest.h>

#include "console/markup.hpp"
#include "console/text.hpp"

namespace console {
namespace {

std::vector<std::string> plain_lines(const Renderable& r, int width) {
  RenderOptions o;
  o.max_width = width;
  std::vector<std::string> out;
  for (const auto& line : r.render(o)) out.push_back(line_text(line));
  return out;
}

TEST(Text, WrapsAtWordsAndFoldsLongWords) {
  Text t("the quick brown fox jumps");
  EXPECT_EQ(plain_lines(t, 10), (std::vector<std::string>{"the quick", "brown fox", "jumps"}));
  EXPECT_EQ(plain_lines(Text("abcdefghijkl xy"), 5),
            (std::vector<std::string>{"abcde", "fghij", "kl xy"}));
  EXPECT_EQ(plain_lines(Text("one\ntwo"), 10), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(plain_lines(Text(""), 10), (std::vector<std::string>{""}));
}

TEST(Text, WrapsWideCharactersByCells) {
  EXPECT_EQ(plain_lines(Text("日本語テキスト"), 6),
            (std::vector<std::string>{"日本語", "テキス", "ト"}));
}

TEST(Text, CropsWithEllipsisWhenNotWrapping) {
  Text t("a long line of text", Style(), {.overflow = Overflow::ellipsis, .no_wrap = true});
  EXPECT_EQ(plain_lines(t, 8), (std::vector<std::string>{"a long …"}));
  Text crop("a long line", Style(), {.overflow = Overflow::crop, .no_wrap = true});
  EXPECT_EQ(plain_lines(crop, 4), (std::vector<std::string>{"a lo"}));
  // A word too long for the line gets the ellipsis when wrapping, too.
  Text word("x supercalifragilistic", Style(), {.overflow = Overflow::ellipsis});
  EXPECT_EQ(plain_lines(word, 8), (std::vector<std::string>{"x", "superca…"}));
}

TEST(Text, EllipsisKeepsTheStyleOfTheCutSpan) {
  Text t = render_markup("[red]abcdefgh[/red]");
  t.set_options({.overflow = Overflow::ellipsis, .no_wrap = true});
  RenderOptions o;
  o.max_width = 4;
  Line line = t.render(o).front();
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].text, "abc…");
  EXPECT_EQ(line[0].style.to_string(), "color(1)");
}

TEST(Text, JustifiesWithinTheWidth) {
  EXPECT_EQ(plain_lines(Text("ab", Style(), {.justify = Justify::right}), 5)[0], "   ab");
  EXPECT_EQ(plain_lines(Text("ab", Style(), {.justify = Justify::center}), 6)[0], "  ab  ");
  EXPECT_EQ(plain_lines(Text("ab", Style(), {.justify = Justify::left}), 4)[0], "ab  ");
  EXPECT_EQ(plain_lines(Text("ab"), 4)[0], "ab");
}

TEST(Text, BaseStyleLiesUnderSpans) {
  Text t("hello", Style::parse("#005CB8"));
  t.stylize(Style::parse("bold"), 1, 3);
  Line line = t.to_line();
  ASSERT_EQ(line.size(), 3u);
  EXPECT_EQ(line[0].style.to_string(), "#005cb8");
  EXPECT_EQ(line[1].style.to_string(), "bold #005cb8");
  EXPECT_EQ(line[1].text, "el");
}

TEST(Text, AppendKeepsStylesOfBothParts) {
  Text t("a");
  t.append("b", "bold");
  Text other("c", Style::parse("red"));
  t.append(other);
  ASSERT_EQ(t.spans().size(), 2u);
  EXPECT_EQ(t.spans()[1], (Span{2, 3, Style::parse("red")}));
  EXPECT_THROW(t.append("x", "nonsense"), StyleSyntaxError);
}

TEST(Text, MeasuresLongestLineAndLongestWord) {
  RenderOptions o;
  o.max_width = 80;
  Measurement m = Text("ab abcd\nabcdefgh x").measure(o);
  EXPECT_EQ(m.minimum, 8);
  EXPECT_EQ(m.maximum, 10);
  o.max_width = 6;
  EXPECT_EQ(Text("abcdefgh").measure(o).maximum, 6);
}

}  // namespace
}  // namespace console

namespace console {
namespace {

TEST(Text, ExpandsTabsToTheNextStop) {
  Text t = render_markup("a\t[bold]b[/bold]\n\tc");
  Text expanded = t.expand_tabs(4);
  EXPECT_EQ(expanded.plain(), "a   b\n    c");
  ASSERT_EQ(expanded.spans().size(), 1u);
  EXPECT_EQ(expanded.spans()[0], (Span{4, 5, Style::parse("bold")}));
  EXPECT_EQ(plain_lines(Text("日\tx"), 20)[0], "日      x");
}

}  // namespace
}  // namespace console
