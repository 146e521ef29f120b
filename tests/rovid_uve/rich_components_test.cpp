#include "rovid_uve/rich_components.hpp"

#include <gtest/gtest.h>

#include <type_traits>

#include "console/console.hpp"
#include "console/golden_widths.hpp"
#include "console/markup.hpp"
#include "rovid_uve/branding.hpp"

namespace rovid_uve {
namespace {

using console::Box;
using console::ColorSystem;
using console::Console;
using console::Padding;
using console::Style;
namespace boxes = console::boxes;

TEST(ZIDPanel, DefaultsOnlyWhereUnset) {
  ZIDPanel plain("x");
  EXPECT_EQ(plain.options().box, std::optional<const Box*>(&boxes::HORIZONTALS));
  EXPECT_EQ(plain.options().padding, std::optional<Padding>(Padding(0, 1)));
  ZIDPanel chosen("x", {.box = &boxes::ROUNDED, .padding = Padding(1, 2)});
  EXPECT_EQ(chosen.options().box, std::optional<const Box*>(&boxes::ROUNDED));
  EXPECT_EQ(chosen.options().padding, std::optional<Padding>(Padding(1, 2)));
  ZIDPanel none("x", {.box = nullptr});
  EXPECT_EQ(none.options().box, std::optional<const Box*>(nullptr));
  auto c = Console::capture(10);
  c->print(none);
  EXPECT_EQ(c->captured(), " x        \n");
  c->clear_captured();
  c->print(plain);
  EXPECT_EQ(c->captured(), " ──────── \n  x       \n ──────── \n");
}

TEST(ZIDTable, DefaultsAndOverrides) {
  ZIDTable t;
  EXPECT_EQ(t.options().box, std::optional<const Box*>(&boxes::HORIZONTALS));
  EXPECT_EQ(t.options().show_edge, std::optional<bool>(false));
  EXPECT_EQ(t.options().pad_edge, std::optional<bool>(false));
  ZIDTable edged({.show_edge = true});
  EXPECT_EQ(edged.options().show_edge, std::optional<bool>(true));
  EXPECT_EQ(edged.options().pad_edge, std::optional<bool>(false));
  edged.add_column("A");
  edged.add_row({"1"});
  auto c = Console::capture(20);
  c->print(edged);
  // No padding on the outer edge: the one column is as wide as its content.
  EXPECT_EQ(c->captured(), " ─ \n A \n ─ \n 1 \n ─ \n");
}

TEST(ZIDGrid, TakesOnlyItsThreeOptions) {
  static_assert(std::is_constructible_v<ZIDGrid, ZIDGridOptions>);
  static_assert(!std::is_constructible_v<ZIDGrid, console::TableOptions>);
  static_assert(!std::is_constructible_v<ZIDGrid, console::Content>);
  ZIDGrid g({.expand = false, .padding = Padding(0, 2), .collapse_padding = false});
  EXPECT_EQ(g.options().show_header, std::optional<bool>(false));
  EXPECT_EQ(g.options().show_edge, std::optional<bool>(false));
  EXPECT_EQ(g.options().box, std::optional<const Box*>(nullptr));
  EXPECT_EQ(g.options().expand, std::optional<bool>(false));
  EXPECT_EQ(g.options().padding, std::optional<Padding>(Padding(0, 2)));
  EXPECT_EQ(g.options().collapse_padding, std::optional<bool>(false));
}

TEST(RemoteRunsTable, ColumnsAndRows) {
  RemoteRunsTable t({.title = console::Text("Runs")});
  ASSERT_EQ(t.columns().size(), 8u);
  const char* headers[] = {"", "Run UUID", "Type", "Status", "Started (UTC)", "Completed (UTC)",
                           "Duration", "Input Preview"};
  const int widths[] = {2, 36, 8, 12, 20, 20, 10, 40};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(t.columns()[i].header.plain(), headers[i]);
    EXPECT_EQ(t.columns()[i].width, std::optional<int>(widths[i]));
    EXPECT_EQ(t.columns()[i].no_wrap, i != 7);
  }
  EXPECT_EQ(t.columns()[1].style, Style::parse("cyan"));
  EXPECT_EQ(t.columns()[7].overflow, console::Overflow::ellipsis);
  EXPECT_EQ(t.options().row_styles, (std::optional<std::vector<Style>>{{Style::parse("dim"), Style()}}));
  EXPECT_EQ(t.options().show_header, std::optional<bool>(true));
  EXPECT_EQ(t.options().box, std::optional<const Box*>(&boxes::HORIZONTALS));

  t.add_run_row("u1", "run", "done", "s", "c", "1s", "[bold]not markup[/]");
  t.add_run_row("u2", "run", "done", "s", "c", "1s", "p", {.selected = true});
  const auto& plain_row = t.rows()[0];
  EXPECT_FALSE(plain_row.options.style.has_value());
  auto gutter = dynamic_cast<const console::Text*>(plain_row.cells[0].get().get());
  ASSERT_NE(gutter, nullptr);
  EXPECT_EQ(gutter->plain(), "  ");
  auto preview = dynamic_cast<const console::Text*>(plain_row.cells[7].get().get());
  EXPECT_EQ(preview->plain(), "[bold]not markup[/]");
  const auto& selected = t.rows()[1];
  EXPECT_EQ(selected.options.style, std::optional<Style>(Style::parse("reverse")));
  auto mark = dynamic_cast<const console::Text*>(selected.cells[0].get().get());
  EXPECT_EQ(mark->plain(), "\u203A ");
  EXPECT_EQ(mark->style(), Style::parse("bold bright_cyan"));

  auto wide = Console::capture(200);
  wide->print(t);
  std::string shown = wide->captured();
  EXPECT_LT(shown.find("Runs"), shown.find('\n'));  // the title is the first line
  EXPECT_NE(shown.find("Run UUID"), std::string::npos);

  RemoteRunsTable hidden({.show_header = false});
  EXPECT_EQ(hidden.options().show_header, std::optional<bool>(false));
  hidden.add_run_row("u1", "run", "done", "s", "c", "1s", "p");
  wide->clear_captured();
  wide->print(hidden);
  EXPECT_EQ(wide->captured().find("Run UUID"), std::string::npos);
  EXPECT_NE(wide->captured().find("u1"), std::string::npos);
}

using zid_test::GoldenWidth;

class PresetGolden : public testing::TestWithParam<GoldenWidth> {};

TEST_P(PresetGolden, Renders) {
  const auto& g = GetParam();
  auto c = Console::capture(g.width, g.colors);
  auto check = [&](const std::string& name, const console::Renderable& r) {
    c->clear_captured();
    c->print(r);
    zid_test::expect_console_golden(name + g.suffix(), c->captured());
  };
  console::PanelOptions po;
  po.title = console::render_markup("[" + std::string(TITLE_STYLE) + "]Agent[/]");
  po.border_style = Style::parse(BORDER);
  check("zid_panel", ZIDPanel("Name: [bold]weather-bot[/]\nA helpful agent that answers "
                              "questions about the weather anywhere.", po));

  ZIDTable table({.title = console::Text("Agents")});
  table.add_column("[bold]ID[/]", {.style = Style::parse(ACCENT_STYLE), .no_wrap = true});
  table.add_column("Name", {.style = Style::parse("bold")});
  table.add_column("Framework", {.justify = console::Justify::right});
  table.add_row({"6f1c2a", "weather-bot", "langchain"});
  table.add_row({"9b7e44", "a-much-longer-agent-name-here", "langgraph"});
  check("zid_table", table);

  ZIDGrid grid;
  grid.add_column(console::Column{.style = Style::parse(HINT_COMMAND_STYLE)});
  grid.add_column(console::Column{.style = Style::parse(HINT_DESCRIPTION_COLOR)});
  grid.add_row({"/agents", "Pick an agent and chat with it"});
  grid.add_row({"/runs", "Browse the runs of the current agent"});
  check("zid_grid", grid);

  RemoteRunsTable runs;
  runs.add_run_row("3f2b9a4e-1c2d-4e5f-8a9b-0c1d2e3f4a5b", "chat", "completed",
                   "2026-01-02 10:00:00", "2026-01-02 10:00:42", "42.0s",
                   "Summarise the quarterly report and list the three biggest risks");
  runs.add_run_row("7d6c5b4a-3e2f-4a1b-9c8d-7e6f5a4b3c2d", "schedule", "failed",
                   "2026-01-03 08:15:00", "2026-01-03 08:15:03", "3.1s", "ping", {.selected = true});
  runs.add_run_row("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "chat", "running",
                   "2026-01-04 12:00:00", "", "", "[not] markup");
  check("remote_runs_table", runs);
}

INSTANTIATE_TEST_SUITE_P(Widths, PresetGolden, zid_test::golden_widths(),
                         zid_test::golden_test_name);

}  // namespace
}  // namespace rovid_uve
