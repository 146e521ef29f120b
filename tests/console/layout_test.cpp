// Panels, rules, groups, tables and grids rendered to plain text.
#include <gtest/gtest.h>

#include <sstream>

#include "console/all.hpp"

namespace console {
namespace {

std::string plain(const Renderable& r, int width) {
  auto c = Console::capture(width);
  c->print(r);
  return c->captured();
}

TEST(Panel, DrawsBorderTitleAndPadding) {
  PanelOptions o;
  o.title = Text("Title");
  o.subtitle = Text("sub");
  o.subtitle_align = Justify::right;
  o.padding = Padding(1, 2);
  EXPECT_EQ(plain(Panel("body", o), 20),
            "╭───── Title ──────╮\n"
            "│                  │\n"
            "│  body            │\n"
            "│                  │\n"
            "╰──────────── sub ─╯\n");
}

TEST(Panel, FitsItsContentWhenNotExpanding) {
  PanelOptions o;
  o.expand = false;
  o.box = &boxes::SQUARE;
  o.title = Text("T");
  o.title_align = Justify::left;
  EXPECT_EQ(plain(Panel("ab\nabcd", o), 40),
            "┌─ T ──┐\n"
            "│ ab   │\n"
            "│ abcd │\n"
            "└──────┘\n");
}

TEST(Panel, HorizontalRulesOnlyAndNoBox) {
  PanelOptions o;
  o.box = &boxes::HORIZONTALS;
  EXPECT_EQ(plain(Panel("x", o), 8), " ────── \n  x     \n ────── \n");
  PanelOptions none;
  none.box = nullptr;
  EXPECT_EQ(plain(Panel("x", none), 6), " x    \n");
}

TEST(Panel, LongTitleIsCutToTheBorder) {
  // The title with its blanks is cropped to the border less a corner and a
  // line piece on each side; a title that asks for an ellipsis gets one.
  PanelOptions o;
  o.title = Text("a very long title indeed");
  EXPECT_EQ(plain(Panel("x", o), 14), "╭─ a very lo─╮\n│ x          │\n╰────────────╯\n");
  o.title = Text("a very long title indeed", Style(), {.overflow = Overflow::ellipsis});
  EXPECT_EQ(plain(Panel("x", o), 14), "╭─ a very l…─╮\n│ x          │\n╰────────────╯\n");
  // A wide character cut in half leaves a blank, not a line piece.
  o.title = Text("abc中文字");
  EXPECT_EQ(plain(Panel("x", o), 11), "╭─ abc中 ─╮\n│ x       │\n╰─────────╯\n");
  // Four cells or less: no room for a title.
  EXPECT_EQ(plain(Panel("", o), 4), "╭──╮\n│  │\n╰──╯\n");
}

TEST(Panel, TitleLinesJoinWithBlanks) {
  PanelOptions o;
  o.title = title_markup("[bold]two[/bold]\nlines");
  EXPECT_EQ(plain(Panel("x", o), 20), "╭─── two lines ────╮\n│ x                │\n╰──────────────────╯\n");
}

TEST(Rule, CentresTheTitle) {
  EXPECT_EQ(plain(Rule(std::string_view("Hi")), 10), "─── Hi ───\n");
  EXPECT_EQ(plain(Rule(), 4), "────\n");
  RuleOptions left;
  left.align = Justify::left;
  EXPECT_EQ(plain(Rule(std::string_view("Hi"), left), 8), "Hi ─────\n");
}

TEST(Group, StacksRenderables) {
  Group g{"one", Rule(), Text("two")};
  EXPECT_EQ(plain(g, 5), "one\n─────\ntwo\n");
}

Table sample_table(TableOptions o = {}) {
  Table t(std::move(o));
  t.add_column("Name");
  t.add_column("Qty", Column{.justify = Justify::right});
  t.add_row({"apple", "3"});
  t.add_row({"kiwi", "12"});
  return t;
}

TEST(Table, DrawsHeaderRowsAndFrame) {
  EXPECT_EQ(plain(sample_table(), 40),
            "┏━━━━━━━┳━━━━━┓\n"
            "┃ Name  ┃ Qty ┃\n"
            "┡━━━━━━━╇━━━━━┩\n"
            "│ apple │   3 │\n"
            "│ kiwi  │  12 │\n"
            "└───────┴─────┘\n");
}

TEST(Table, FlagsForHeaderEdgeAndRowLines) {
  TableOptions o;
  o.box = &boxes::SQUARE;
  o.show_header = false;
  o.show_lines = true;
  o.show_edge = false;
  EXPECT_EQ(plain(sample_table(o), 40),
            " apple │  3 \n"
            "───────┼────\n"
            " kiwi  │ 12 \n");
  TableOptions grid;
  grid.box = nullptr;
  grid.show_header = false;
  grid.pad_edge = false;
  EXPECT_EQ(plain(sample_table(grid), 40), "apple   3\nkiwi   12\n");
}

TEST(Table, ExpandsAndShrinksColumns) {
  TableOptions o;
  o.expand = true;
  o.box = &boxes::ASCII;
  std::string wide = plain(sample_table(o), 30);
  EXPECT_EQ(wide.substr(0, wide.find('\n')), "+----------------------------+");
  Table t(TableOptions{.box = &boxes::ASCII});
  t.add_column("Text");
  t.add_column("Id", Column{.no_wrap = true});
  t.add_row({"words that need wrapping here", "ID-0001"});
  // The wrapping column gives up room; the no-wrap column keeps its text whole.
  EXPECT_EQ(plain(t, 24),
            "+----------------------+\n"
            "| Text       | Id      |\n"
            "|------------+---------|\n"
            "| words that | ID-0001 |\n"
            "| need       |         |\n"
            "| wrapping   |         |\n"
            "| here       |         |\n"
            "+----------------------+\n");
}

// The widths of a table's columns as its top border shows them.
std::vector<int> shown_widths(const Table& t, int width) {
  std::string top = plain(t, width);
  std::string_view rest(top.data(), top.find('\n'));
  std::vector<int> widths;
  while (!rest.empty()) {
    if (rest.starts_with("─")) {
      ++widths.back();
      rest.remove_prefix(std::string_view("─").size());
    } else {  // a corner or a divider
      widths.push_back(0);
      rest.remove_prefix(std::string_view("┬").size());
    }
  }
  widths.pop_back();  // after the right corner
  return widths;
}

TEST(Table, DividesWidthAmongColumns) {
  struct Case {
    const char* name;
    std::vector<const char*> cells;
    int console_width;
    std::vector<int> widths;  // with the padding
    TableOptions options = {.box = &boxes::SQUARE, .show_header = false};
    std::vector<Column> columns = {};
  } cases[] = {
      {"fits", {"aaaa bbbb", "aaaa bbbb"}, 25, {11, 11}},
      // Equally wide columns share the excess from the last one on, halves
      // rounded to even.
      {"equal, one cell too wide", {"aaaa bbbb", "aaaa bbbb"}, 24, {11, 10}},
      {"equal, three cells too wide", {"aaaa bbbb", "aaaa bbbb"}, 22, {9, 10}},
      {"equal, five cells too wide", {"aaaa bbbb", "aaaa bbbb"}, 20, {9, 8}},
      // The widest gives up room first, down to the next widest.
      {"widest first", {"a b c d e f g h i j", "a b c d e"}, 30, {16, 11}},
      {"widest down to the next, then both", {"a b c d e f g h i j", "a b c d e"}, 22, {9, 10}},
      // A column keeps its longest word while another column can wrap.
      {"words kept whole", {"xxxxxxxxxxxxxx", "b b b b b b"}, 29, {16, 10}},
      {"no column can wrap further", {"xxxxxxxxxxxxxx", "bbbbbbbbbbb"}, 29, {13, 13}},
      // Folding columns lose nothing when a word breaks: they narrow
      // together from their full widths; a column that would cut the word
      // holds it whole while the other can wrap.
      {"folding columns narrow together",
       {"supercalifragilistic is a word", "a b c d e f g h i j k l m n o p q r s t"},
       40,
       {18, 19},
       {.box = &boxes::SQUARE, .show_header = false},
       {Column{.overflow = Overflow::fold}, Column{.overflow = Overflow::fold}}},
      {"a word that would be cut is held whole",
       {"supercalifragilistic is a word", "a b c d e f g h i j k l m n o p q r s t"},
       40,
       {22, 15}},
      // When holding words whole cannot fit either, as the folding columns.
      {"words cut either way", {"longer-value-with-dashes and more", "id completed x 10:00:00 id"}, 30, {13, 14}},
      // Expansion shares the room in proportion to the widths, each column
      // its share of what is left rounded up; fixed widths grow too.
      {"expanded",
       {"a", "b", "abcdefghij"},
       22,
       {2, 2, 14},
       {.box = &boxes::SQUARE, .padding = Padding(0, 0), .expand = true, .show_header = false}},
      {"expanded with a fixed width",
       {"ab", "abcdef"},
       21,
       {6, 12},
       {.box = &boxes::SQUARE, .expand = true, .show_header = false},
       {Column{.width = 2}, Column{}}},
  };
  for (const auto& c : cases) {
    Table t(c.options);
    for (std::size_t i = 0; i < c.cells.size(); ++i) t.add_column(i < c.columns.size() ? c.columns[i] : Column{});
    std::vector<Content> row(c.cells.begin(), c.cells.end());
    t.add_row(std::move(row));
    EXPECT_EQ(shown_widths(t, c.console_width), c.widths) << c.name;
  }
}

TEST(Table, ColumnLimitsAndEllipsis) {
  Table t(TableOptions{.box = nullptr, .pad_edge = false, .show_header = false});
  t.add_column(Column{.overflow = Overflow::ellipsis, .max_width = 6, .no_wrap = true});
  t.add_column(Column{.min_width = 5});
  t.add_row({"abcdefghij", "x"});
  // The limits leave room for the padding on both sides, also at the
  // edges where pad_edge drops it.
  EXPECT_EQ(plain(t, 40), "abcdef…  x     \n");
}

TEST(Table, RowStylesAlternateAndRowStyleGoesOver) {
  Table t(TableOptions{.box = nullptr, .show_header = false,
                       .row_styles = std::vector<Style>{Style::parse("dim"), Style()}});
  t.add_column(Column{});
  t.add_row({"a"});
  t.add_row({"b"});
  t.add_row({"c"}, RowOptions{.style = Style::parse("reverse")});
  auto c = Console::capture(10, ColorSystem::standard);
  c->print(t);
  EXPECT_EQ(c->captured(), "\x1b[2m a \x1b[0m\n b \n\x1b[2;7m c \x1b[0m\n");
}

TEST(Table, VerticalPaddingCollapsesAndStopsAtTheEdges) {
  // Without pad_edge no padding above the first row or below the last;
  // collapsed padding leaves between rows what the top exceeds the bottom.
  struct Case {
    TableOptions options;
    const char* shown;
  } cases[] = {
      {{.box = nullptr, .padding = Padding(1, 0), .pad_edge = false}, "h\n \n \na\n \n \nb\n"},
      {{.box = nullptr, .padding = Padding(1, 0)}, " \nh\n \n \na\n \n \nb\n \n"},
      {{.box = nullptr, .padding = Padding(1, 0), .collapse_padding = true}, " \nh\n \na\n \nb\n \n"},
  };
  for (const auto& c : cases) {
    Table t(c.options);
    t.add_column("h");
    t.add_row({"a"});
    t.add_row({"b"});
    EXPECT_EQ(plain(t, 10), c.shown);
  }
}

TEST(Table, TooManyCellsIsAnError) {
  Table t;
  t.add_column("a");
  EXPECT_THROW(t.add_row({"1", "2"}), base::ValueError);
}

TEST(Grid, LaysOutColumnsWithoutBorders) {
  Table g = Table::grid();
  g.add_column(Column{});
  g.add_column(Column{.justify = Justify::right});
  g.add_row({"left", "right"});
  EXPECT_EQ(plain(g, 20), "left           right\n");
}

}  // namespace
}  // namespace console

namespace console {
namespace {

TEST(Box, HorizontalRulesPresetHasNoVerticalLines) {
  EXPECT_FALSE(boxes::HORIZONTALS.has_vertical_edges());
  EXPECT_EQ(boxes::HORIZONTALS.mid().divider, " ");
  EXPECT_TRUE(boxes::ROUNDED.has_vertical_edges());
  EXPECT_EQ(boxes::HEAVY_HEAD.head_row().horizontal, "━");
}

TEST(Table, VerticalAlignmentAndFixedHeightPanels) {
  // A one-line cell beside a taller one: the blank lines go below (top),
  // above (bottom), or half above and the odd one below (middle).
  struct Case {
    const char* tall;
    VerticalAlign vertical;
    const char* shown;
  } cases[] = {
      {"a", VerticalAlign::middle, "a  x\n"},
      {"a\nb", VerticalAlign::middle, "a  x\nb   \n"},
      {"a\nb\nc", VerticalAlign::middle, "a   \nb  x\nc   \n"},
      {"a\nb\nc\nd", VerticalAlign::middle, "a   \nb  x\nc   \nd   \n"},
      {"a\nb\nc\nd\ne\nf", VerticalAlign::middle, "a   \nb   \nc  x\nd   \ne   \nf   \n"},
      {"a\nb\nc", VerticalAlign::top, "a  x\nb   \nc   \n"},
      {"a\nb\nc", VerticalAlign::bottom, "a   \nb   \nc  x\n"},
  };
  for (const auto& c : cases) {
    Table t(TableOptions{.box = nullptr, .pad_edge = false, .show_header = false});
    t.add_column(Column{});
    t.add_column(Column{.vertical = c.vertical});
    t.add_row({c.tall, "x"});
    EXPECT_EQ(plain(t, 20), c.shown) << c.tall;
  }
  // Header cells line up at the bottom, whatever their column says.
  Table headed(TableOptions{.box = nullptr, .pad_edge = false});
  headed.add_column("Input\nPreview", Column{});
  headed.add_column("Id", Column{.vertical = VerticalAlign::top});
  headed.add_column("Type", Column{.vertical = VerticalAlign::middle});
  headed.add_row({"x", "1", "t"});
  EXPECT_EQ(plain(headed, 40), "Input            \nPreview  Id  Type\nx        1   t   \n");
  PanelOptions o;
  o.height = 4;
  o.box = &boxes::ASCII;
  EXPECT_EQ(plain(Panel("1\n2\n3\n4", o), 5), "+---+\n| 1 |\n| 2 |\n+---+\n");
}

}  // namespace
}  // namespace console
