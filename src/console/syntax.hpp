// Highlighted source code: code tokenised by GNU Source-highlight (its
// language definitions, picked by language name such as "python", "json",
// "cpp", "sh" or "diff"; YAML, which it lacks, and JSON, whose definition
// there mistakes escaped quotes and signs, by small lexers here), each token
// class drawn in the colours of a code theme, on the theme's background.
//
// Themes: "monokai" (dark) and "github" (light: the colours the console
// library's look shows under that name). An unknown theme name falls back
// to "github"; an unknown language, or code that is too large or that the
// highlighter fails on, is shown as plain text on the theme's background.
//
// JSON text can also be highlighted the way data views show it (braces
// bold, keys bold blue, strings green, numbers bold cyan, true, false and
// null in italic colours): highlight_json.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/panel.hpp"
#include "console/renderable.hpp"
#include "console/text.hpp"

namespace console {

// The kinds of tokens a theme colours.
enum class TokenKind {
  text,         // anything not otherwise classed
  keyword,
  type,         // built-in type names
  class_name,
  function,
  variable,
  string,
  escape,       // escapes and special characters inside strings
  regex,
  number,
  comment,
  preprocessor, // imports, includes, directives
  operator_,
  punctuation,
  key,          // keys of data formats (JSON, YAML)
  label,        // labels, anchors, aliases and tags
  literal,      // unquoted values of data formats (YAML)
};

struct CodeTheme {
  std::string_view name;
  Style background;  // background colour of the block
  Style text;        // foreground of code outside any other token
  Style token(TokenKind kind) const;
  Style tokens[17];
};

// The theme of a name: "monokai", "github"; any other name gives "github".
const CodeTheme& code_theme(std::string_view name);

// Whether a language name is known to the highlighter.
bool known_language(std::string_view language);

// The code as a text with one span per token (lines separated by line
// feeds), in the theme's colours; plain (no spans, no base style) for an
// unknown language. Tabs are not expanded.
Text highlight_code(std::string_view code, std::string_view language, const CodeTheme& theme);

struct SyntaxOptions {
  std::string theme = "monokai";
  bool word_wrap = false;  // long lines wrap instead of being cut
  Padding padding = Padding(0);
  int tab_size = 4;
  bool background = true;  // paint the theme's background
};

// A block of highlighted code, as wide as it is given: every line padded
// to the width in the background colour.
class Syntax : public Renderable {
 public:
  Syntax(std::string code, std::string language, SyntaxOptions options = {});

  const std::string& code() const { return code_; }
  const std::string& language() const { return language_; }
  const Text& highlighted() const { return text_; }

  Lines render(const RenderOptions& options) const override;
  Measurement measure(const RenderOptions& options) const override;

 private:
  std::string code_, language_;
  SyntaxOptions options_;
  Text text_;  // highlighted once, drawn at any width
};

// JSON text with the data-view highlighting; text that is no JSON is
// highlighted all the same, token by token.
Text highlight_json(std::string_view json);

}  // namespace console
