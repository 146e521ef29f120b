#include "console/panel.hpp"

#include <algorithm>

#include "console/cells.hpp"
#include "console/markup.hpp"

namespace console {
namespace {

std::string repeat(const std::string& unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// A title on one line: line feeds show as blanks.
Text single_line(const Text& title) {
  if (title.plain().find('\n') == std::string::npos) return title;
  std::string plain = title.plain();
  std::replace(plain.begin(), plain.end(), '\n', ' ');
  Text out(std::move(plain), title.style(), title.options());
  for (const auto& span : title.spans()) out.stylize(span.style, span.start, span.end);
  return out;
}

// A border row with an optional title set into its horizontal line.
Line edge_with_title(const BoxRow& row, int width, const std::optional<Text>& title, Justify align,
                     const Style& border_style) {
  Line line;
  int inner = width - 2;
  if (inner < 0) return line;
  line.push_back({row.left, border_style});
  if (!title || title->empty() || inner < 4) {
    line.push_back({repeat(row.horizontal, inner), border_style});
  } else {
    // The title sits between two blanks, in the border style under its own.
    Text one_line = single_line(*title);
    Text label(" ");
    label.set_style(border_style);
    label.append(wrap_line(one_line, inner - 4, Overflow::ellipsis, true).front());
    label.append(" ");
    Line label_line = label.to_line();
    int label_width = line_width(label_line);
    int excess = inner - label_width;
    int left = align == Justify::left ? 1 : align == Justify::right ? excess - 1 : excess / 2;
    if (left > 0) line.push_back({repeat(row.horizontal, left), border_style});
    line.insert(line.end(), label_line.begin(), label_line.end());
    if (excess - left > 0) line.push_back({repeat(row.horizontal, excess - left), border_style});
  }
  line.push_back({row.right, border_style});
  return line;
}

}  // namespace

Text title_markup(std::string_view markup) { return render_markup(markup); }

Panel::Panel(Content content, PanelOptions options)
    : content_(std::move(content)), options_(std::move(options)) {}

int Panel::panel_width(const RenderOptions& options) const {
  int max_width = options.max_width;
  if (options_.width) return std::min(*options_.width, max_width);
  if (options_.expand.value_or(true)) return max_width;
  return measure(options).maximum;
}

Measurement Panel::measure(const RenderOptions& options) const {
  Padding pad = options_.padding.value_or(Padding(0, 1));
  const Box* box = options_.box.value_or(&boxes::ROUNDED);
  int frame = (box ? 2 : 0) + pad.left + pad.right;
  if (options_.width) return Measurement{*options_.width, *options_.width}.clamp(0, options.max_width);
  Measurement inner = content_->measure(options.with_width(options.max_width - frame));
  int widest = inner.maximum + frame;
  // The title should fit on the top edge too.
  for (const auto* t : {&options_.title, &options_.subtitle})
    if (*t && box) widest = std::max(widest, t->value().cell_len() + 6);
  return Measurement{inner.minimum + frame, widest}.clamp(0, options.max_width);
}

Lines Panel::render(const RenderOptions& options) const {
  Padding pad = options_.padding.value_or(Padding(0, 1));
  const Box* box = options_.box.value_or(&boxes::ROUNDED);
  Style border_style = options_.border_style.value_or(Style());
  Style style = options_.style.value_or(Style());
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
