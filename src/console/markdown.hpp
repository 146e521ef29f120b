// Markdown documents (CommonMark with tables and strikethrough, parsed by
// cmark-gfm) drawn in the console's look:
//   - a first-level heading in a heavy box, centred and bold; lower levels
//     centred: bold underlined after an extra blank line (level 2), bold,
//     bold dim, underlined, italic;
//   - paragraphs wrapped to the width; emphasis italic, strong bold, struck
//     text crossed out, inline code bold cyan on black;
//   - links as their text in bright blue followed by the address in
//     brackets, underlined blue (the address is never hidden);
//   - bullet lists with " • " in bold yellow, numbered lists with the
//     numbers right-aligned in bold yellow, nested lists indented;
//   - block quotes behind "▌ " in magenta;
//   - horizontal rules in yellow;
//   - fenced and indented code highlighted in a code theme (see syntax.hpp)
//     with a blank cell and line of padding around it;
//   - tables with a heavy rule under bold headers and cells aligned as the
//     table says.
// Blocks are separated by one blank line (none after a rule). Raw HTML is
// shown as it is written. Containers nested deeper than a limit show their
// content as plain text, and a document whose pipes could make more table
// cells than a limit is read without tables (its tables show as text).
//
// The document is parsed and its code highlighted once, when made; drawing
// it again (as a live region does) only lays it out.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/renderable.hpp"
#include "console/style.hpp"

namespace console {

struct MarkdownOptions {
  std::string code_theme = "monokai";
  std::optional<Justify> justify;  // of paragraphs (default left)
  Style style;                     // under the whole document
};

class Markdown : public Renderable {
 public:
  explicit Markdown(std::string markup, MarkdownOptions options = {});

  const std::string& markup() const { return markup_; }
  const MarkdownOptions& options() const { return options_; }

  Lines render(const RenderOptions& options) const override;

 private:
  std::string markup_;
  MarkdownOptions options_;
  std::shared_ptr<const Renderable> document_;
};

}  // namespace console
