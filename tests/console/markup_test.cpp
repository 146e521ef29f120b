#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/markup.hpp"

#include <string>
#include <vector>

using ::testing::StrEq;
using ::testing::ThrowsMessage;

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
    EXPECT_THAT([&] { render_markup(c.markup); },
                ThrowsMessage<MarkupError>(StrEq(c.message))) << "no error for " << c.markup;
  }
}

// Where an escaped value goes: the markup around it and the plain text
// that markup stands for around the value.
struct EscapeContext {
  const char* name;
  std::string before, after;        // markup
  std::string plain_before, plain_after;
};

const EscapeContext kEscapeContexts[] = {
    {"alone", "", "", "", ""},
    {"between tags", "[red]", "[/red]", "", ""},
    {"before a closing tag", "[b]", "[/]", "", ""},
    {"before an opening tag", "", "[b]x[/b]", "", "x"},
    {"before text", "", " tail", "", " tail"},
    {"after text and a tag", "head [i]", "[/i] tail", "head ", " tail"},
    {"twice", "[b]", "[/b][i]|[/i]", "", "|"},
};

// Renders escape(value) in every context and checks that the value shows
// as it is.
void expect_round_trip(const std::string& value) {
  for (const auto& c : kEscapeContexts) {
    std::string markup = c.before + escape(value) + c.after;
    std::string expected = c.plain_before + value + c.plain_after;
    if (std::string_view(c.name) == "twice") {
      markup = c.before + escape(value) + c.after + escape(value);
      expected = value + c.plain_after + value;
    }
    std::string shown;
    try {
      shown = render_markup(markup).plain();
    } catch (const MarkupError& e) {
      shown = std::string("MarkupError: ") + e.what();
    }
    EXPECT_EQ(shown, expected) << c.name << ", value \"" << value << "\", markup \"" << markup << '"';
  }
}

TEST(Markup, EscapeRoundTripsAnyValue) {
  struct Case {
    std::string value, escaped;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"[bold]", "\\[bold]"},
      {"[/]", "\\[/]"},
      {"[1]", "[1]"},  // not a tag: left alone
      {"[#fff]x[/#fff]", "\\[#fff]x\\[/#fff]"},
      {"a\\", "a\\\\[none][/]"},  // ends in a backslash
      {"a\\\\", "a\\\\\\\\[none][/]"},
      {"\\", "\\\\[none][/]"},
      {"x\\[b]", "x\\\\\\[b]"},  // a backslash before a tag
      {"x\\\\[b]", "x\\\\\\\\\\[b]"},
      {"\\[1]\\", "\\[1]\\\\[none][/]"},
      {"[b]\\", "\\[b]\\\\[none][/]"},
      {"[a[b]", "[a\\[b]"},  // only the inner bracket opens a tag
      {"[a\\[b]", "[a\\\\\\[b]"},
      {"]\\[", "]\\["},
      {"[b", "[b"},
      {"C:\\path\\", "C:\\path\\\\[none][/]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape(c.value), c.escaped) << c.value;
    expect_round_trip(c.value);
  }
}

TEST(Markup, EscapeRoundTripsEveryShortMixOfBackslashesAndBrackets) {
  // Every text of up to six characters over the characters that matter.
  const std::string alphabet = "\\[]b/ ";
  std::vector<std::string> level{""};
  for (int length = 1; length <= 6; ++length) {
    std::vector<std::string> next;
    for (const auto& prefix : level)
      for (char c : alphabet) next.push_back(prefix + c);
    for (const auto& value : next) {
      expect_round_trip(value);
      if (HasFailure()) return;  // one value's report is enough
    }
    level = std::move(next);
  }
}

}  // namespace
}  // namespace console
