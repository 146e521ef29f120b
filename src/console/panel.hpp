// Panel: content inside a border, with an optional title on the top edge
// and subtitle on the bottom edge.
#pragma once

#include <optional>

#include "console/box.hpp"
#include "console/renderable.hpp"
#include "console/text.hpp"

namespace console {

// Space around content: lines above and below, cells left and right.
struct Padding {
  int top = 0, right = 0, bottom = 0, left = 0;
  Padding() = default;
  Padding(int all) : top(all), right(all), bottom(all), left(all) {}
  Padding(int vertical, int horizontal)
      : top(vertical), right(horizontal), bottom(vertical), left(horizontal) {}
  Padding(int t, int r, int b, int l) : top(t), right(r), bottom(b), left(l) {}
  friend bool operator==(const Padding&, const Padding&) = default;
};

// Every option left unset takes the panel's default; set ones were chosen
// by the caller (presets fill in only what is unset).
struct PanelOptions {
  std::optional<Text> title;               // plain or from markup
  Justify title_align = Justify::center;
  std::optional<Text> subtitle;
  Justify subtitle_align = Justify::center;
  std::optional<const Box*> box;           // default ROUNDED; nullptr: no border
  std::optional<Padding> padding;          // default (0, 1)
  std::optional<Style> border_style;
  std::optional<Style> style;              // under the content and padding
  std::optional<bool> expand;              // default true: take the whole width
  std::optional<int> width;
  std::optional<int> height;
};

// Titles given as markup text.
Text title_markup(std::string_view markup);

class Panel : public Renderable {
 public:
  explicit Panel(Content content, PanelOptions options = {});

  const PanelOptions& options() const { return options_; }
  const Renderable& content() const { return *content_; }

  Lines render(const RenderOptions& options) const override;
  Measurement measure(const RenderOptions& options) const override;

 protected:
  PanelOptions& mutable_options() { return options_; }

 private:
  int panel_width(const RenderOptions& options) const;
  Content content_;
  PanelOptions options_;
};

}  // namespace console
