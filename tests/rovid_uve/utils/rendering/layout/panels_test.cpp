// The main, tool, context and final panels.
#include <gtest/gtest.h>

#include "console/console.hpp"
#include "console/markdown.hpp"
#include "console/spinner.hpp"
#include "rovid_uve/utils/rendering/layout/detail/panels_internal.hpp"
#include "rovid_uve/utils/rendering/layout/panels.hpp"

namespace rovid_uve {
namespace {

std::string title(const ZIDPanel& panel) { return panel.options().title->plain(); }
console::Style border(const ZIDPanel& panel) { return *panel.options().border_style; }

// The spinner's label, or "<markdown:...>" / "<text:...>" for other bodies.
std::string body(const ZIDPanel& panel) {
  if (const auto* spinner = dynamic_cast<const console::Spinner*>(&panel.content())) {
    return "<spinner:" + spinner->text()->plain() + ">";
  }
  if (const auto* markdown = dynamic_cast<const console::Markdown*>(&panel.content())) {
    return "<markdown:" + markdown->options().code_theme + ":" + markdown->markup() + ">";
  }
  return "<text:" + dynamic_cast<const console::Text&>(panel.content()).plain() + ">";
}

TEST(Panels, MainPanel) {
  const ZIDPanel waiting = create_main_panel(" \n \n", "Assistant  \u280b");
  EXPECT_EQ(body(waiting), "<spinner: Processing...>");
  EXPECT_EQ(title(waiting), "Assistant  \u280b");
  EXPECT_EQ(border(waiting), console::Style::parse("#7FA089"));
  EXPECT_EQ(body(create_main_panel(" text ", "T", "light")), "<markdown:github: text >");
  EXPECT_EQ(body(create_main_panel("text", "T", "Dark")), "<markdown:github:text>");
  EXPECT_EQ(body(create_main_panel("text", "T")), "<markdown:monokai:text>");
}

TEST(Panels, ToolPanel) {
  const ZIDPanel running = create_tool_panel("Search", "");
  EXPECT_EQ(body(running), "<spinner: Search running...>");
  EXPECT_EQ(title(running), "Search");
  EXPECT_EQ(body(create_tool_panel("Search", "", "running", "dark", false, {.spinner_message = ""})),
            "<spinner: Search running...>");
  EXPECT_EQ(body(create_tool_panel("Search", "", "running", "dark", false, {.spinner_message = "Looking"})),
            "<spinner: Looking>");
  const ZIDPanel finished = create_tool_panel("Search", "", "finished");
  EXPECT_EQ(body(finished), "<text:No output yet.>");
  EXPECT_EQ(title(finished), "Search  \u2713");
  EXPECT_EQ(title(create_tool_panel("Search", "", "failed")), "Search");
  EXPECT_EQ(body(create_tool_panel("Search", "  ")), "<markdown:monokai:  >");
  EXPECT_EQ(border(create_tool_panel("S", "x", "running", "dark", true)), console::Style::parse("#C3A46F"));
  EXPECT_EQ(border(create_tool_panel("S", "x")), console::Style::parse("#004987"));
  EXPECT_EQ(title(create_tool_panel("Search ", "x", "running")), "Search");
  EXPECT_EQ(title(create_tool_panel("Search ", "x", "finished")), "Search   \u2713");
}

TEST(Panels, ContextAndFinalPanels) {
  EXPECT_EQ(body(create_context_panel("Ctx", "")), "<markdown:monokai:>");
  EXPECT_EQ(border(create_context_panel("Ctx", "x", "running", "dark", true)), console::Style::parse("#C3A46F"));
  EXPECT_EQ(border(create_context_panel("Ctx", "x")), console::Style::parse("#9CA3AF"));
  EXPECT_EQ(title(create_context_panel("Ctx", "x", "finished")), "Ctx  \u2713");
  const ZIDPanel final_panel = create_final_panel("Answer");
  EXPECT_EQ(title(final_panel), "Final Result");
  EXPECT_EQ(border(final_panel), console::Style::parse("#7FA089"));
  EXPECT_EQ(final_panel.options().padding, console::Padding(0, 1));
  EXPECT_EQ(body(final_panel), "<markdown:monokai:Answer>");
}

TEST(Panels, TitlesAreNeverMarkup) {
  auto out = console::Console::capture(40);
  out->print(create_tool_panel("[bold]x[/bold]", "", "finished"));
  EXPECT_NE(out->captured().find("[bold]x[/bold]  \u2713"), std::string::npos);
}

}  // namespace
}  // namespace rovid_uve
