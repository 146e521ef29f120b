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
  // The blank after a line's last word stays when it fits.
  EXPECT_EQ(plain_lines(t, 10), (std::vector<std::string>{"the quick ", "brown fox ", "jumps"}));
  EXPECT_EQ(plain_lines(t, 9), (std::vector<std::string>{"the quick", "brown fox", "jumps"}));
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
  EXPECT_EQ(plain_lines(word, 8), (std::vector<std::string>{"x ", "superca…"}));
}

TEST(Text, EllipsisKeepsTheStyleOfTheCutSpan) {
  Text t = render_markup("[red]abcdefgh[/red]");
  t.set_options({.overflow = Overflow::ellipsis, .no_wrap = true});
  RenderOptions o;
  o.max_width = 4;
  Line line = t.render(o).front();
  EXPECT_EQ(line_text(line), "abc…");
  for (const auto& seg : line) EXPECT_EQ(seg.style.to_string(), "color(1)") << seg.text;
}

TEST(Text, EllipsisTakesTheStyleOfTheFirstCharacterCut) {
  struct Case {
    const char* markup;
    int width;
    const char* shown;
    const char* ellipsis_style;
  } cases[] = {
      // A span that ends where the text is cut does not cover the ellipsis.
      {"[bold]abc[/bold]defgh", 4, "abc…", "none"},
      {"[bold]abcd[/bold]efgh", 4, "abc…", "bold"},
      {"abc[red]defgh[/red]", 4, "abc…", "color(1)"},
      // After a wide character that no longer fits, a blank comes first.
      {"[bold]中文字符[/bold]", 6, "中文 …", "bold"},
      {"a[red]中文字符[/red]", 5, "a中 …", "color(1)"},
  };
  for (const auto& c : cases) {
    Text t = render_markup(c.markup);
    t.set_options({.overflow = Overflow::ellipsis, .no_wrap = true});
    RenderOptions o;
    o.max_width = c.width;
    Line line = t.render(o).front();
    EXPECT_EQ(line_text(line), c.shown) << c.markup;
    EXPECT_EQ(line.back().style.to_string(), c.ellipsis_style) << c.markup;
    // Titles are cut by the same rule.
    Line title = wrap_line(t, c.width, Overflow::ellipsis, true).front().to_line();
    EXPECT_EQ(line_text(title), c.shown) << c.markup;
    EXPECT_EQ(title.back().style.to_string(), c.ellipsis_style) << c.markup;
  }
}

TEST(Text, StyledBlankAtALineBreakKeepsItsStyle) {
  Text t("alpha beta gamma");
  t.stylize(Style::parse("on red"), 0, 11);
  RenderOptions o;
  o.max_width = 11;
  Lines lines = t.render(o);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(line_text(lines[0]), "alpha beta ");
  EXPECT_EQ(lines[0].back().style.to_string(), "on color(1)");
  // Centred and right-aligned lines drop the blank before aligning.
  t.set_options({.justify = Justify::right});
  EXPECT_EQ(line_text(t.render(o)[0]), " alpha beta");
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

namespace console {
namespace {

// The style of each byte laid span by span over the base, in span order.
std::vector<Style> styles_by_byte(const Text& t) {
  std::vector<Style> out(t.plain().size(), t.style());
  for (const auto& span : t.spans())
    for (std::size_t i = span.start; i < std::min(span.end, out.size()); ++i) out[i] += span.style;
  return out;
}

std::vector<Style> styles_of_line(const Line& line) {
  std::vector<Style> out;
  for (const auto& seg : line) out.insert(out.end(), seg.text.size(), seg.style);
  return out;
}

TEST(Text, EveryCharacterGetsItsSpansInOrder) {
  const Style bold = Style::parse("bold"), red = Style::parse("red"), off = Style::parse("not bold"),
              blue_bg = Style::parse("on blue"), italic = Style::parse("italic green");
  struct Case {
    const char* name;
    std::vector<Span> spans;
  } cases[] = {
      {"nested to the end", {{0, 12, bold}, {2, 12, red}, {4, 12, off}, {6, 12, italic}}},
      {"overlapping", {{0, 5, red}, {3, 8, blue_bg}, {4, 6, off}, {7, 12, italic}}},
      {"later span under an earlier one", {{2, 10, italic}, {0, 12, red}, {5, 6, bold}}},
      {"same start, different ends", {{3, 4, bold}, {3, 9, red}, {3, 6, blue_bg}}},
      {"past the end and empty", {{10, 40, bold}, {5, 5, red}, {8, 3, italic}, {0, 1, off}}},
      {"many small", {{0, 1, bold}, {1, 2, bold}, {2, 3, red}, {3, 4, red}, {11, 12, italic}}},
  };
  for (const auto& c : cases) {
    Text t("abcdefghijkl", Style::parse("dim"));
    for (const auto& s : c.spans) t.stylize(s.style, s.start, s.end);
    Line line = t.to_line();
    EXPECT_EQ(line_text(line), t.plain()) << c.name;
    EXPECT_EQ(styles_of_line(line), styles_by_byte(t)) << c.name;
    for (std::size_t i = 1; i < line.size(); ++i)
      EXPECT_NE(line[i - 1].style, line[i].style) << c.name << ": equal neighbours are one segment";
    // Wrapped at a width that cuts through the spans, each piece keeps its styles.
    RenderOptions o;
    o.max_width = 5;
    std::vector<Style> wrapped;
    for (const auto& l : t.render(o)) {
      auto s = styles_of_line(l);
      wrapped.insert(wrapped.end(), s.begin(), s.end());
    }
    EXPECT_EQ(wrapped, styles_by_byte(t)) << c.name;
  }
}

TEST(Text, DeeplyNestedMarkupKeepsEveryCharacter) {
  std::string markup;
  for (int i = 0; i < 2000; ++i) markup += i % 2 ? "[i]y" : "[b]x";
  for (int i = 0; i < 500; ++i) markup += "[/b]";
  Text t = render_markup(markup);
  ASSERT_EQ(t.plain().size(), 2000u);
  EXPECT_EQ(styles_of_line(t.to_line()), styles_by_byte(t));
}

}  // namespace
}  // namespace console
