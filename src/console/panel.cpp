#include "console/panel.hpp"

#include <algorithm>

#include "console/cells.hpp"
#include "console/detail/text_internal.hpp"
#include "console/markup.hpp"

namespace console {
namespace {

using detail::single_line;

std::string repeat(const std::string& unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// A border row with an optional title set into its horizontal line: the
// title between two blanks, in the border style under its own, cut to fit
// (as the title's overflow says, else cropped), the line filling the rest
// as the alignment says; no title on a border of 4 cells or less.
Line edge_with_title(const BoxRow& row, int width, const std::optional<Text>& title, Justify align,
                     const Style& border_style) {
  Line line;
  if (width < 2) return line;
  if (!title || title->empty() || width <= 4) {
    line.push_back({row.left + repeat(row.horizontal, width - 2) + row.right, border_style});
    return line;
  }
  Text label(" ");
  label.set_style(border_style);
  label.append(single_line(*title));
  label.append(" ");
  label.set_options({.overflow = title->options().overflow.value_or(Overflow::crop), .no_wrap = true});
  int room = width - 4;
  Line label_line = wrap_line(label, room, label.options().overflow.value_or(Overflow::crop), true).front().to_line();
  // A cut title takes the whole room: a wide character cut in half leaves
  // a blank.
  const int label_width = label.cell_len() > room ? room : line_width(label_line);
  label_line = adjust_line(std::move(label_line), label_width, border_style);
  int excess = room - line_width(label_line);
  int left = align == Justify::left ? 0 : align == Justify::right ? excess : excess / 2;
  line.push_back({row.left + row.horizontal + repeat(row.horizontal, left), border_style});
  line.insert(line.end(), label_line.begin(), label_line.end());
  line.push_back({repeat(row.horizontal, excess - left) + row.horizontal + row.right, border_style});
  return line;
}

}  // namespace

Text title_markup(std::string_view markup) { return render_markup(markup); }

Panel::Panel(Content content, PanelOptions options)
    : content_(std::move(content)), options_(std::move(options)) {}

int Panel::panel_width(const RenderOptions& options) const {
  Padding pad = options_.padding.value_or(Padding(0, 1));
  const Box* box = options_.box.value_or(&boxes::ROUNDED);
  int edges = box ? 2 : 0;
  int max_width = options.max_width;
  int width = options_.width ? std::min(*options_.width, max_width) : max_width;
  // The width inside the border (padding included).
  int inner = width - edges;
  if (!options_.expand.value_or(true)) {
    int padding = pad.left + pad.right;
    inner = std::min(inner, content_->measure(options.with_width(std::max(0, inner - padding))).maximum + padding);
  }
  // Room for the title, its blanks and a line piece on each side, even
  // beyond a fixed width.
  if (options_.title && box) inner = std::min(max_width - edges, std::max(inner, single_line(*options_.title).cell_len() + 4));
  return std::max(0, inner + edges);
}

Measurement Panel::measure(const RenderOptions& options) const {
  Padding pad = options_.padding.value_or(Padding(0, 1));
  const Box* box = options_.box.value_or(&boxes::ROUNDED);
  int frame = (box ? 2 : 0) + pad.left + pad.right;
  if (options_.width) return Measurement{*options_.width, *options_.width}.clamp(0, options.max_width);
  Measurement inner = content_->measure(options.with_width(options.max_width - frame));
  int widest = inner.maximum + frame;
  // The title and its blanks should fit on the top edge too.
  if (options_.title && box) widest = std::max(widest, single_line(*options_.title).cell_len() + 2 + frame);
  return Measurement{inner.minimum + frame, widest}.clamp(0, options.max_width);
}

Lines Panel::render(const RenderOptions& options) const {
  Padding pad = options_.padding.value_or(Padding(0, 1));
  const Box* box = options_.box.value_or(&boxes::ROUNDED);
  Style style = options_.style.value_or(Style());
  // The panel's style lies under its border too.
  Style border_style = style + options_.border_style.value_or(Style());
  int width = panel_width(options);
  int edges = box ? 2 : 0;
  int child_width = std::max(0, width - edges - pad.left - pad.right);

  RenderOptions child = options.with_width(child_width);
  child.height.reset();
  if (child.max_lines) child.max_lines = std::max(0, *child.max_lines - (box ? 1 : 0) - pad.top);
  Lines body = content_->render(child);
  if (options_.height) {
    int h = std::max(0, *options_.height - edges - pad.top - pad.bottom);
    body.resize(static_cast<std::size_t>(h));
  }
  Lines out;
  if (box) out.push_back(edge_with_title(box->top(), width, options_.title, options_.title_align,
                                         border_style));
  auto framed = [&](Line inner) {
    Line line;
    if (box) line.push_back({box->mid().left, border_style});
    if (pad.left > 0) line.push_back({std::string(pad.left, ' '), style});
    apply_style(inner, style);
    inner = adjust_line(std::move(inner), child_width, style);
    line.insert(line.end(), inner.begin(), inner.end());
    if (pad.right > 0) line.push_back({std::string(pad.right, ' '), style});
    if (box) line.push_back({box->mid().right, border_style});
    out.push_back(std::move(line));
  };
  for (int i = 0; i < pad.top; ++i) framed({});
  for (auto& line : body) framed(std::move(line));
  for (int i = 0; i < pad.bottom; ++i) framed({});
  if (box) out.push_back(edge_with_title(box->bottom(), width, options_.subtitle,
                                         options_.subtitle_align, border_style));
  return out;
}

}  // namespace console
