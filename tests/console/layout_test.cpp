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

TEST(Panel, LongTitleIsCutWithEllipsis) {
  PanelOptions o;
  o.title = Text("a very long title indeed");
  EXPECT_EQ(plain(Panel("x", o), 14), "╭─ a very … ─╮\n│ x          │\n╰────────────╯\n");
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

TEST(Table, ColumnLimitsAndEllipsis) {
  Table t(TableOptions{.box = nullptr, .pad_edge = false, .show_header = false});
  t.add_column(Column{.overflow = Overflow::ellipsis, .max_width = 6, .no_wrap = true});
  t.add_column(Column{.min_width = 5});
  t.add_row({"abcdefghij", "x"});
  EXPECT_EQ(plain(t, 40), "abcde…  x    \n");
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
  Table t(TableOptions{.box = nullptr, .pad_edge = false, .show_header = false});
  t.add_column(Column{});
  t.add_column(Column{.vertical = VerticalAlign::bottom});
  t.add_column(Column{.vertical = VerticalAlign::middle});
  t.add_row({"a\nb\nc", "x", "y"});
  EXPECT_EQ(plain(t, 20), "a      \nb     y\nc  x   \n");
  PanelOptions o;
  o.height = 4;
  o.box = &boxes::ASCII;
  EXPECT_EQ(plain(Panel("1\n2\n3\n4", o), 5), "+---+\n| 1 |\n| 2 |\n+---+\n");
}

}  // namespace
}  // namespace console
