// Markdown in the console's look, code blocks highlighted in the two code
// themes, and JSON highlighting.
#include <gtest/gtest.h>

#include "console/all.hpp"
#include "console/golden_widths.hpp"

namespace console {
namespace {

const char* kDocument = R"md(# Weather report

A paragraph with *emphasis*, **strong text**, `inline code`, ~~struck~~ and a [link](https://example.com/docs) that wraps across lines at narrow widths.

## Details

### Third level

#### Fourth level

- first item
- second item with a longer text that has to wrap
  1. nested one
  2. nested two

> A block quote that is long enough to wrap around at forty cells.

---

```python
import os

def greet(name):
    # say hello
    return f"Hello {name}!" * 3
```

```json
{"city": "Oslo", "temp": -3.5, "snow": true, "wind": null}
```

```nosuchlang
plain text here
```

| City | Temp | Sky |
|:-----|-----:|:---:|
| Oslo | 3 °C | snow |
| Lisbon | 19 °C | clear skies all day |

Raw <b>html</b> is shown as written.
)md";

std::string render(const Renderable& r, int width, ColorSystem colors = ColorSystem::none) {
  auto c = Console::capture(width, colors, colors != ColorSystem::none);
  c->print(r);
  return c->captured();
}

class MarkdownGolden : public testing::TestWithParam<zid_test::GoldenWidth> {};

TEST_P(MarkdownGolden, EveryElementAndCodeInEachTheme) {
  const auto g = GetParam();
  for (const char* theme : {"monokai", "github"}) {
    Markdown md(kDocument, {.code_theme = theme});
    zid_test::expect_console_golden(std::string("markdown_") + theme + g.suffix(), render(md, g.width, g.colors));
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, MarkdownGolden, zid_test::golden_widths(), zid_test::golden_test_name);

TEST(Markdown, BlocksInTheConsoleLook) {
  Markdown md("# Title\n\nSome *text*.\n\n- a\n- b\n\n3. three\n4. four\n\n> quoted\n\n---\nafter the rule");
  EXPECT_EQ(render(md, 20),
            "┏━━━━━━━━━━━━━━━━━━┓\n"
            "┃      Title       ┃\n"
            "┗━━━━━━━━━━━━━━━━━━┛\n"
            "\n"
            "Some text.          \n"
            "\n"
            " • a                \n"
            " • b                \n"
            "\n"
            " 3 three            \n"
            " 4 four             \n"
            "\n"
            "▌ quoted          \n"
            "\n"
            "────────────────────\n"
            "after the rule      \n");
}

TEST(Markdown, LinksKeepTheirAddress) {
  Markdown md("See [the docs](https://example.com/x) and <https://example.org>.");
  std::string shown = render(md, 100);
  EXPECT_EQ(shown.substr(0, shown.find_last_not_of(" \n") + 1),
            "See the docs (https://example.com/x) and https://example.org (https://example.org).");
  auto c = Console::capture(80, ColorSystem::standard, true);
  c->print(md);
  EXPECT_NE(c->captured().find("\x1b[94mthe docs\x1b[0m (\x1b[4;34mhttps://example.com/x\x1b[0m)"),
            std::string::npos)
      << c->captured();
}

TEST(Markdown, DeepNestingIsShownAsText) {
  // Far deeper than any document needs: shown, and without deep recursion.
  std::string deep(20000, '>');
  deep += " bottom";
  std::string nested;
  for (int i = 0; i < 300; ++i) nested += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- item\n";
  for (const std::string& doc : {deep, nested}) {
    Markdown md(doc);
    std::string shown = render(md, 80);
    EXPECT_NE(shown.find(doc == deep ? "bottom" : "item"), std::string::npos);
  }
}

TEST(Syntax, TokensTakeTheThemeColours) {
  struct Case {
    const char* language;
    const char* code;
    const char* token;
    const char* monokai;
    const char* github;
  } cases[] = {
      {"python", "def greet(name):\n    return 3", "def", "#66d9ef on #272822", "bold #008000 on #f8f8f8"},
      {"python", "def greet(name):\n    return 3", "3", "#ae81ff on #272822", "#666666 on #f8f8f8"},
      {"python", "x = 'hi'  # note", "# note", "#75715e on #272822", "italic #3d7b7b on #f8f8f8"},
      {"py", "x = 'hi'", "'hi'", "#e6db74 on #272822", "#ba2121 on #f8f8f8"},
      {"json", "{\"city\": \"Oslo\"}", "\"city\"", "#f92672 on #272822", "bold #008000 on #f8f8f8"},
      {"json", "{\"r\": -0.5e3}", "-0.5e3", "#ae81ff on #272822", "#666666 on #f8f8f8"},
      {"json", "[\"a \\\"q\\\"\", true]", "\"a \\\"q\\\"\"", "#e6db74 on #272822", "#ba2121 on #f8f8f8"},
      {"json", "[\"a \\\"q\\\"\", true]", "true", "#66d9ef on #272822", "bold #008000 on #f8f8f8"},
      {"yaml", "name: bot # c\ntags:\n  - 'x'", "name", "#f92672 on #272822", "bold #008000 on #f8f8f8"},
      {"yaml", "name: bot # c\ntags:\n  - 'x'", "bot", "#ae81ff on #272822", "#000000 on #f8f8f8"},
      {"yml", "name: bot # c\ntags:\n  - 'x'", "# c", "#75715e on #272822", "italic #3d7b7b on #f8f8f8"},
      {"yaml", "name: bot # c\ntags:\n  - 'x'", "'x'", "#e6db74 on #272822", "#ba2121 on #f8f8f8"},
      {"yaml", "run: |\n  echo hi\nnext: 1", "  echo hi", "#e6db74 on #272822", "#ba2121 on #f8f8f8"},
      {"sh", "if true; then exit; fi", "if", "#66d9ef on #272822", "bold #008000 on #f8f8f8"},
  };
  for (const auto& c : cases) {
    for (const char* theme : {"monokai", "github"}) {
      // Every byte of the token's first appearance has the token's style.
      Text text = highlight_code(c.code, c.language, code_theme(theme));
      std::vector<Style> styles;
      for (const auto& seg : text.to_line()) styles.insert(styles.end(), seg.text.size(), seg.style);
      std::size_t at = text.plain().find(c.token);
      bool found = at != std::string::npos;
      for (std::size_t i = 0; found && i < std::string_view(c.token).size(); ++i)
        EXPECT_EQ((styles[at + i] + code_theme(theme).background).to_string(),
                  std::string(theme) == "monokai" ? c.monokai : c.github)
            << c.language << " " << c.token << " " << theme << " byte " << i;
      EXPECT_TRUE(found) << c.language << " " << c.token;
    }
  }
}

TEST(Syntax, UnknownLanguagesAndHugeCodeArePlain) {
  EXPECT_TRUE(known_language("python"));
  EXPECT_TRUE(known_language("JSON"));
  EXPECT_FALSE(known_language("nosuchlang"));
  EXPECT_FALSE(known_language(""));
  const CodeTheme& theme = code_theme("monokai");
  Text plain = highlight_code("def x(): pass", "nosuchlang", theme);
  EXPECT_TRUE(plain.spans().empty());
  std::string huge;
  while (huge.size() < 300 * 1024) huge += "def f(): return 1\n";
  EXPECT_TRUE(highlight_code(huge, "python", theme).spans().empty());
  // A long line is shown plain, the lines around it highlighted.
  std::string long_line(600, '\\');
  Text mixed = highlight_code("def f(): pass\n" + long_line + "\nreturn 1", "python", theme);
  auto styles_of = [](const Text& t) {
    std::vector<Style> styles;
    for (const auto& seg : t.to_line()) styles.insert(styles.end(), seg.text.size(), seg.style);
    return styles;
  };
  auto styles = styles_of(mixed);
  EXPECT_EQ(styles[0], theme.token(TokenKind::keyword));  // def
  for (std::size_t i = 14; i < 14 + long_line.size(); ++i) ASSERT_EQ(styles[i], theme.token(TokenKind::text)) << i;
  EXPECT_EQ(styles[15 + long_line.size()], theme.token(TokenKind::keyword));  // return
  // Lines whose work adds up past the budget: the rest of the block is plain.
  std::string line = "x = 1 # " + std::string(400, '\\');
  std::string block;
  for (int i = 0; i < 40; ++i) block += line + "\n";
  block += "def last(): pass";
  Text spent = highlight_code(block, "python", theme);
  styles = styles_of(spent);
  EXPECT_EQ(styles[4], theme.token(TokenKind::number));  // the first line's 1
  EXPECT_EQ(styles[block.size() - std::string("def last(): pass").size()], theme.token(TokenKind::text));
  EXPECT_EQ(spent.plain(), block);
  // Everything comes back, highlighted or not.
  std::string code = "import os\n\n\tdef f():\n  \"\"\"doc\n  string\"\"\"\n  return {'a': [1, 2]}\n";
  EXPECT_EQ(highlight_code(code, "python", theme).plain(), code);
  for (const char* yaml : {"a: b\n- [x, {y: 'z'}] # c\n\"k\": &a *b !t\n  |x: :\n---\n...\n- - -\n'un", "#", ":", "- ", "a: |\n\n  b\nc"})
    EXPECT_EQ(highlight_code(yaml, "yaml", theme).plain(), yaml);
  // An unknown theme draws in the light theme.
  EXPECT_EQ(code_theme("solarized").name, "github");
}

TEST(Syntax, PaddingWrappingAndBackground) {
  Syntax s("print('a long line that needs wrapping')", "python",
           {.theme = "monokai", .word_wrap = true, .padding = Padding(1)});
  std::string shown = render(s, 20);
  EXPECT_EQ(shown,
            "                    \n"
            " print('a long line \n"
            " that needs         \n"
            " wrapping')         \n"
            "                    \n");
  Syntax cut("print('a long line')", "python");
  EXPECT_EQ(render(cut, 10), "print('a l\n");
  auto c = Console::capture(12, ColorSystem::truecolor, true);
  c->print(Syntax("x", "nosuchlang"));
  EXPECT_EQ(c->captured(), "\x1b[48;2;39;40;34mx           \x1b[0m\n");
}

TEST(JsonHighlight, DataViewStyles) {
  Text t = highlight_json("{\"name\": \"zid\", \"n\": -1.5e3, \"ok\": true, \"no\": false, \"x\": null, \"l\": [1]}");
  std::map<std::string, std::string> styles;
  for (const auto& seg : t.to_line()) styles[seg.text] = seg.style.to_string();
  EXPECT_EQ(styles["{"], "bold");
  EXPECT_EQ(styles["\"name\""], "bold color(4)");
  EXPECT_EQ(styles["\"zid\""], "not bold not italic color(2)");
  EXPECT_EQ(styles["-1.5e3"], "bold not italic color(6)");
  EXPECT_EQ(styles["true"], "italic color(10)");
  EXPECT_EQ(styles["false"], "italic color(9)");
  EXPECT_EQ(styles["null"], "italic color(5)");
  EXPECT_EQ(t.plain(), "{\"name\": \"zid\", \"n\": -1.5e3, \"ok\": true, \"no\": false, \"x\": null, \"l\": [1]}");
  // Escaped quotes stay inside their string; text that is no JSON passes.
  Text escaped = highlight_json("{\"a\\\"b\": \"c\"} trueish");
  EXPECT_EQ(escaped.plain(), "{\"a\\\"b\": \"c\"} trueish");
  EXPECT_EQ(escaped.to_line()[1].text, "\"a\\\"b\"");
}

}  // namespace
}  // namespace console

namespace console {
namespace {

TEST(Highlighters, KeepEveryCharacterOfAnyInput) {
  // Random text made of the characters the lexers care about: whatever
  // comes in comes out, character for character.
  const std::string alphabet = "{}[]:,\"'\\-#&*!|> \n\tab1.e+truefalsnl中🙂`_*~<>()=";
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const CodeTheme& theme = code_theme("monokai");
  for (int round = 0; round < 1500; ++round) {
    std::string input;
    int length = static_cast<int>(next() % 60);
    for (int i = 0; i < length; ++i) {
      // Whole UTF-8 sequences: pick a character, not a byte.
      std::size_t at = next() % alphabet.size();
      while (at > 0 && (static_cast<unsigned char>(alphabet[at]) & 0xC0) == 0x80) --at;
      std::size_t len = 1;
      while (at + len < alphabet.size() && (static_cast<unsigned char>(alphabet[at + len]) & 0xC0) == 0x80) ++len;
      input += alphabet.substr(at, len);
    }
    for (const char* language : {"json", "yaml", "python", "cpp"})
      ASSERT_EQ(highlight_code(input, language, theme).plain(), input) << language << ": " << input;
    ASSERT_EQ(highlight_json(input).plain(), input) << input;
    Markdown md(input);
    RenderOptions o;
    o.max_width = 30;
    for (const auto& line : md.render(o)) ASSERT_LE(line_width(line), 30) << input;
  }
}

}  // namespace
}  // namespace console

namespace console {
namespace {

TEST(Markdown, TablesThatWouldExplodeAreReadAsText) {
  // A wide header over many short rows: every row would be padded to the
  // header's width. Read as text instead, so the work stays linear.
  std::string header = "|", rule = "|";
  for (int i = 0; i < 1000; ++i) header += "a|", rule += "-|";
  std::string doc = header + "\n" + rule + "\n";
  for (int i = 0; i < 400; ++i) doc += "|b|\n";
  Markdown wide(doc);
  RenderOptions o;
  o.max_width = 40;
  Lines lines = wide.render(o);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(line_text(lines[0]), "|a|a|a|a|a|a|a|a|a|a|a|a|a|a|a|a|a|a|a|a");
  // An ordinary table is still a table.
  Markdown small("| a | b |\n|---|---|\n| 1 | 2 |\n");
  std::string shown;
  for (const auto& line : small.render(o)) shown += line_text(line) + "\n";
  EXPECT_NE(shown.find("━"), std::string::npos) << shown;
}

}  // namespace
}  // namespace console
