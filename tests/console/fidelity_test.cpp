// The layout classes in which the console follows the look of the console
// library its views were designed with, each kept as golden files at two
// widths, plain and in truecolor. Where that library hides text (it drops
// narrow columns whole when a table cannot fit) the console keeps it.
#include <gtest/gtest.h>

#include <functional>

#include "console/all.hpp"
#include "console/golden_widths.hpp"

namespace console {
namespace {

Table runs_table() {
  Table t(TableOptions{.title = Text("Runs")});
  t.add_column("Run ID", Column{.no_wrap = true});
  t.add_column("Agent");
  t.add_column("Status");
  t.add_column("Started");
  t.add_column("Input Preview");
  t.add_row({"run-0001", "weather forecaster agent", "completed", "2026-01-02 10:00:00",
             "Summarise the quarterly report and list the biggest risks"});
  t.add_row({"run-0002", "research", "failed", "2026-01-02 10:05:00", "Find three sources"});
  return t;
}

// One golden file per class: its renderables one after the other.
struct FidelityClass {
  const char* name;
  std::function<std::vector<Content>()> make;
};

const FidelityClass kClasses[] = {
    // Wrapping columns are narrowed together, widest first.
    {"table_shrink", [] { return std::vector<Content>{runs_table()}; }},
    // Fixed widths keep room for the padding at the outer edges too.
    {"table_fixed_pad_edge",
     [] {
       Table t(TableOptions{.pad_edge = false});
       t.add_column("ID", Column{.width = 8});
       t.add_column("Name");
       t.add_column("When", Column{.width = 10});
       t.add_row({"abc", "a name here", "yesterday"});
       return std::vector<Content>{t};
     }},
    // Without a header the default box is drawn in its plain form.
    {"table_no_header_box",
     [] {
       Table t(TableOptions{.show_header = false});
       t.add_column("a");
       t.add_column("b");
       t.add_row({"one", "two"});
       t.add_row({"three", "four"});
       return std::vector<Content>{t};
     }},
    // Header cells sit on the header rule.
    {"table_header_bottom",
     [] {
       Table t;
       t.add_column("Input\nPreview");
       t.add_column("Id", Column{.vertical = VerticalAlign::top});
       t.add_column("Type", Column{.vertical = VerticalAlign::middle});
       t.add_row({"x", "1", "t"});
       return std::vector<Content>{t};
     }},
    // A minimum width widens the columns in proportion.
    {"table_min_width",
     [] {
       Table t(TableOptions{.min_width = 30});
       t.add_column("a");
       t.add_column("b", Column{.justify = Justify::right});
       t.add_row({"1", "22"});
       return std::vector<Content>{t};
     }},
    // A cell text's own justification and overflow win over the column's.
    {"table_cell_justify_overflow",
     [] {
       Table t;
       t.add_column("col", Column{.justify = Justify::left, .overflow = Overflow::fold, .width = 12});
       t.add_row({Text("right", Style(), {.justify = Justify::right})});
       t.add_row({Text("center", Style(), {.justify = Justify::center})});
       t.add_row({Text("an overlong ellipsis cell", Style(), {.overflow = Overflow::ellipsis})});
       t.add_row({Text("supercalifragilistic", Style(), {.overflow = Overflow::ellipsis})});
       t.add_row({"an overlong folded cell"});
       t.add_row({"supercalifragilistic"});
       return std::vector<Content>{t};
     }},
    // Expansion shares the room left, each column its share rounded up.
    {"table_expand_rounding",
     [] {
       Table t(TableOptions{.expand = true});
       for (const char* h : {"a", "bb", "ccc", "dddd"}) t.add_column(h);
       t.add_row({"1", "2", "3", "4"});
       return std::vector<Content>{t};
     }},
    // The panel's style lies under its border as well.
    {"panel_style",
     [] {
       return std::vector<Content>{Panel("body text", {.title = Text("Title"),
                                                       .border_style = Style::parse("red"),
                                                       .style = Style::parse("on blue")})};
     }},
    // Long titles: cut at the border; fixed and fitted panels widen for them.
    {"panel_long_title",
     [] {
       return std::vector<Content>{
           Panel("x", {.title = Text("a very long title that will not fit in the panel at all, not even "
                                     "at eighty cells wide")}),
           Panel("x", {.title = Text("a long title for a narrow panel"), .width = 20}),
           Panel("x", {.title = Text("a long title for a fitted panel"), .expand = false})};
     }},
    // Rules: bright green by default; several characters fill the width.
    {"rule",
     [] {
       RuleOptions multi;
       multi.characters = "<>";
       RuleOptions left;
       left.align = Justify::left;
       left.characters = "-=";
       return std::vector<Content>{Rule(), Rule(std::string_view("Title")),
                                   Rule(std::nullopt, RuleOptions{.characters = "-="}),
                                   Rule(std::string_view("T"), multi), Rule(std::string_view("Left"), left)};
     }},
    // A styled blank at a line break keeps its style.
    {"wrap_styled_blank",
     [] {
       Text t("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda");
       t.stylize(Style::parse("on red"), 0, 40);
       return std::vector<Content>{t};
     }},
    // The ellipsis takes the style of the first character it replaces, and
    // follows a blank where a wide character no longer fits.
    {"ellipsis",
     [] {
       std::vector<Content> out;
       for (const char* markup :
            {"abc [bold red]def[/bold red]ghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789"
             "abcdefghijklmn[reverse]opqrstuvwxyz0123456789[/reverse]",
             "abc [bold red]defghijklmnopqrstuvwxyz0123456789 abcdefghijklmnopqrstuvwxyz0123456789 more "
             "words here[/bold red]",
             "中文字符中文字符中文字符中文字符中文字符中文字符中文字符中文字符中文字符中文字符中文",
             "a中文字符中文字符中文字符中文字符中文字符中文字符中文字符中文字符中文字符中文字符中文"}) {
         Table t(TableOptions{.box = nullptr, .pad_edge = false, .show_header = false});
         t.add_column(Column{.overflow = Overflow::ellipsis, .no_wrap = true});
         t.add_row({markup});
         out.emplace_back(t);
       }
       return out;
     }},
};

class FidelityGolden : public testing::TestWithParam<zid_test::GoldenWidth> {};

TEST_P(FidelityGolden, EachLayoutClass) {
  const auto g = GetParam();
  for (const auto& c : kClasses) {
    auto console = Console::capture(g.width, g.colors, g.colors != ColorSystem::none);
    for (const auto& item : c.make()) console->print(*item);
    zid_test::expect_console_golden(std::string("fidelity_") + c.name + g.suffix(), console->captured());
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, FidelityGolden, zid_test::golden_widths(), zid_test::golden_test_name);

}  // namespace
}  // namespace console
