// Text with styled spans: the plain characters, a base style over all of
// them, and spans (byte ranges) each with a style laid over the base in
// order. Renders with word wrapping, cropping with an ellipsis, and
// justification.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/renderable.hpp"
#include "console/style.hpp"

namespace console {

struct Span {
  std::size_t start = 0;  // byte offsets into the plain text
  std::size_t end = 0;
  Style style;
  friend bool operator==(const Span&, const Span&) = default;
};

// A text's own justification and overflow win over those its container
// asks for (a table column's, a print call's); left unset, the container's
// apply, else no justification and folding.
struct TextOptions {
  Justify justify = Justify::default_justify;
  std::optional<Overflow> overflow;
  bool no_wrap = false;
};

class Text : public Renderable {
 public:
  Text() = default;
  explicit Text(std::string plain, Style style = {}, TextOptions options = {})
      : plain_(std::move(plain)), style_(std::move(style)), options_(options) {}
  // The style given as a style string (throws StyleSyntaxError when invalid).
  Text(std::string plain, std::string_view style, TextOptions options = {})
      : Text(std::move(plain), Style::parse(style), options) {}

  // Parses inline markup (see markup.hpp); throws MarkupError when malformed.
  static Text from_markup(std::string_view markup, Style style = {}, TextOptions options = {});

  const std::string& plain() const { return plain_; }
  const std::vector<Span>& spans() const { return spans_; }
  const Style& style() const { return style_; }
  const TextOptions& options() const { return options_; }
  Text& set_style(Style style) { style_ = std::move(style); return *this; }
  Text& set_options(TextOptions options) { options_ = options; return *this; }

  Text& append(std::string_view text, const Style& style = {});
  Text& append(std::string_view text, std::string_view style) {
    return append(text, Style::parse(style));
  }
  // Appends another text; its base style becomes a span over what it adds.
  Text& append(const Text& other);
  // Lays a style over a byte range (default: the whole text).
  Text& stylize(const Style& style, std::size_t start = 0, std::size_t end = std::string::npos);

  bool empty() const { return plain_.empty(); }
  int cell_len() const;

  // The part between two byte offsets, spans cut to it.
  Text slice(std::size_t start, std::size_t end) const;
  // Tabs replaced by blanks up to the next multiple of `tab_size` cells.
  Text expand_tabs(int tab_size = 8) const;
  // One text per line (split at line feeds, which are dropped).
  std::vector<Text> split_lines() const;
  // The segments of a one-line text, styles resolved.
  Line to_line() const;

  Lines render(const RenderOptions& options) const override;
  Measurement measure(const RenderOptions& options) const override;

 private:
  std::string plain_;
  std::vector<Span> spans_;
  Style style_;
  TextOptions options_;
};

// Wraps one line (no line feeds) into lines of at most `width` cells.
std::vector<Text> wrap_line(const Text& line, int width, Overflow overflow, bool no_wrap);

}  // namespace console
