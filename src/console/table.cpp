#include "console/table.hpp"

#include <algorithm>
#include <numeric>

#include "base/errors.hpp"
#include "console/markup.hpp"

namespace console {
namespace {

const Box* box_of(const TableOptions& o) { return o.box.value_or(&boxes::HEAVY_HEAD); }

std::string repeat(const std::string& unit, int count) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(std::max(0, count)));
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// Shares `total` out in proportion to `weights` (largest remainders last).
std::vector<int> ratio_distribute(int total, const std::vector<int>& weights) {
  std::vector<int> out(weights.size(), 0);
  long sum = std::accumulate(weights.begin(), weights.end(), 0L);
  if (sum <= 0 || total <= 0) return out;
  int given = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    out[i] = static_cast<int>(static_cast<long>(total) * weights[i] / sum);
    given += out[i];
  }
  for (std::size_t i = 0; given < total; i = (i + 1) % weights.size())
    if (weights[i] > 0) ++out[i], ++given;
  return out;
}

}  // namespace

Table Table::grid(GridOptions g) {
  TableOptions o;
  o.box = nullptr;
  o.show_header = false;
  o.show_edge = false;
  o.pad_edge = false;
  o.expand = g.expand;
  o.padding = g.padding;
  o.collapse_padding = g.collapse_padding;
  return Table(std::move(o));
}

Table& Table::add_column(Column column) {
  columns_.push_back(std::move(column));
  for (auto& row : rows_) row.cells.emplace_back(Text());
  return *this;
}

Table& Table::add_column(std::string_view header_markup, Column column) {
  column.header = render_markup(header_markup);
  return add_column(std::move(column));
}

Table& Table::add_row(std::vector<Content> cells, RowOptions options) {
  if (cells.size() > columns_.size())
    throw base::ValueError("row has " + std::to_string(cells.size()) +
                           " cells but the table has " + std::to_string(columns_.size()) +
                           " columns");
  while (cells.size() < columns_.size()) cells.emplace_back(Text());
  rows_.push_back({std::move(cells), std::move(options)});
  return *this;
}

Table& Table::add_section() {
  if (!rows_.empty()) rows_.back().options.end_section = true;
  return *this;
}

std::pair<int, int> Table::cell_padding(std::size_t column) const {
  Padding pad = options_.padding.value_or(Padding(0, 1));
  bool pad_edge = options_.pad_edge.value_or(true);
  int left = pad.left, right = pad.right;
  if (column == 0 && !pad_edge) left = 0;
  if (column + 1 == columns_.size() && !pad_edge) right = 0;
  if (column > 0 && options_.collapse_padding.value_or(false))
    left = std::max(0, left - pad.right);
  return {left, right};
}

int Table::extra_width() const {
  const Box* box = box_of(options_);
  if (!box || columns_.empty()) return 0;
  int dividers = static_cast<int>(columns_.size()) - 1;
  return dividers + (options_.show_edge.value_or(true) ? 2 : 0);
}

std::vector<Measurement> Table::column_measures(const RenderOptions& options) const {
  std::vector<Measurement> out;
  bool show_header = options_.show_header.value_or(true);
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const Column& col = columns_[c];
    auto [lp, rp] = cell_padding(c);
    int pad = lp + rp;
    Measurement m;
    if (col.width) {
      m = {*col.width, *col.width};
    } else {
      RenderOptions o = options.with_width(std::max(0, options.max_width - pad));
      auto take = [&](const Renderable& r) {
        Measurement one = r.measure(o);
        if (col.no_wrap) one.minimum = one.maximum;
        m.minimum = std::max(m.minimum, one.minimum);
        m.maximum = std::max(m.maximum, one.maximum);
      };
      if (show_header) take(col.header);
      for (const auto& row : rows_) take(*row.cells[c]);
      if (col.min_width) m.minimum = std::max(m.minimum, *col.min_width), m.maximum = std::max(m.maximum, *col.min_width);
      if (col.max_width) m.maximum = std::min(m.maximum, *col.max_width), m.minimum = std::min(m.minimum, m.maximum);
    }
    out.push_back(m + pad);
  }
  return out;
}

Measurement Table::measure(const RenderOptions& options) const {
  if (columns_.empty()) return {0, 0};
  int extra = extra_width();
  auto ms = column_measures(options.with_width(options.max_width - extra));
  Measurement total{extra, extra};
  for (const auto& m : ms) total.minimum += m.minimum, total.maximum += m.maximum;
  if (options_.width) return Measurement{*options_.width, *options_.width}.clamp(0, options.max_width);
  return total.clamp(options_.min_width.value_or(0), options.max_width);
}

std::vector<int> Table::column_widths(const RenderOptions& options) const {
  int extra = extra_width();
  int max_width = options.max_width;
  if (options_.width) max_width = std::min(max_width, *options_.width);
  int available = std::max(0, max_width - extra);
  auto ms = column_measures(options.with_width(available));
  std::vector<int> widths;
  for (const auto& m : ms) widths.push_back(m.maximum);
  int total = std::accumulate(widths.begin(), widths.end(), 0);
  bool expand = options_.expand.value_or(false) || options_.width.has_value();
  if (expand && total < available) {
    std::vector<int> weights;
    for (std::size_t c = 0; c < columns_.size(); ++c)
      weights.push_back(columns_[c].width ? 0 : std::max(1, widths[c]));
    if (std::accumulate(weights.begin(), weights.end(), 0) == 0) weights.assign(widths.size(), 1);
    auto add = ratio_distribute(available - total, weights);
    for (std::size_t c = 0; c < widths.size(); ++c) widths[c] += add[c];
  } else if (total > available) {
    // Narrow the widest wrapping columns first, down to their minimum.
    int excess = total - available;
    while (excess > 0) {
      int best = -1;
      for (std::size_t c = 0; c < widths.size(); ++c) {
        if (columns_[c].no_wrap || columns_[c].width || widths[c] <= ms[c].minimum) continue;
        if (best < 0 || widths[c] > widths[static_cast<std::size_t>(best)]) best = static_cast<int>(c);
      }
      if (best < 0) break;
      int second = 0;
      for (std::size_t c = 0; c < widths.size(); ++c)
        if (static_cast<int>(c) != best && !columns_[c].no_wrap && !columns_[c].width)
          second = std::max(second, widths[c]);
      auto& w = widths[static_cast<std::size_t>(best)];
      int floor = std::max(ms[static_cast<std::size_t>(best)].minimum, second);
      int step = std::max(1, std::min(excess, w - floor));
      w -= step;
      excess -= step;
    }
    // Last resort: every column gives up room in proportion to its width.
    if (excess > 0) {
      auto cut = ratio_distribute(excess, widths);
      for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(0, widths[c] - cut[c]);
    }
  }
  return widths;
}

// Everything one render pass needs, resolved from the options once.
struct Table::Pass {
  const RenderOptions& options;
  const Box* box;
  bool show_edge;
  Padding pad;
  Style table_style, border, header_style;
  std::vector<int> widths;
};

Line Table::border_rule(const Pass& p, const BoxRow& r) const {
  std::string text = p.show_edge ? r.left : "";
  for (std::size_t c = 0; c < p.widths.size(); ++c) {
    if (c > 0) text += r.divider;
    text += repeat(r.horizontal, p.widths[c]);
  }
  if (p.show_edge) text += r.right;
  return {Segment{std::move(text), p.border}};
}

Lines Table::render_cell(const Pass& p, std::size_t c, const Renderable& cell,
                         const Style& base) const {
  const Column& col = columns_[c];
  auto [lp, rp] = cell_padding(c);
  int inner = std::max(0, p.widths[c] - lp - rp);
  RenderOptions o = p.options.with_width(inner);
  o.justify = col.justify;
  o.overflow = col.overflow;
  o.no_wrap = col.no_wrap;
  o.height.reset();
  Lines lines;
  for (int i = 0; i < p.pad.top; ++i) lines.emplace_back();
  for (auto& l : cell.render(o)) lines.push_back(std::move(l));
  for (int i = 0; i < p.pad.bottom; ++i) lines.emplace_back();
  for (auto& l : lines) {
    Line padded;
    padded.reserve(l.size() + 3);
    if (lp > 0) padded.push_back({std::string(lp, ' '), {}});
    for (auto& s : adjust_line(std::move(l), inner)) padded.push_back(std::move(s));
    if (rp > 0) padded.push_back({std::string(rp, ' '), {}});
    apply_style(padded, base);
    l = std::move(padded);
  }
  return lines;
}

void Table::render_row(const Pass& p, const std::vector<const Renderable*>& cells,
                       const BoxRow& chars, const Style& row_style, bool header,
                       Lines& out) const {
  std::vector<Lines> cell_lines(cells.size());
  std::vector<Style> bases(cells.size());
  std::size_t height = 0;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const Column& col = columns_[c];
    bases[c] = p.table_style +
               (header ? p.header_style + col.header_style.value_or(Style()) : col.style) +
               row_style;
    cell_lines[c] = render_cell(p, c, *cells[c], bases[c]);
    height = std::max(height, cell_lines[c].size());
  }
  // Shorter cells get blank lines as their column's vertical alignment says.
  for (std::size_t c = 0; c < cells.size(); ++c) {
    auto& lines = cell_lines[c];
    std::size_t missing = height - lines.size();
    VerticalAlign v = columns_[c].vertical;
    std::size_t above = v == VerticalAlign::bottom ? missing : v == VerticalAlign::middle ? missing / 2 : 0;
    lines.insert(lines.begin(), above, blank_line(p.widths[c], bases[c]));
    while (lines.size() < height) lines.push_back(blank_line(p.widths[c], bases[c]));
  }
  for (std::size_t i = 0; i < height; ++i) {
    Line line;
    if (p.box && p.show_edge) line.push_back({chars.left, p.border});
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c > 0 && p.box) line.push_back({chars.divider, p.border});
      for (auto& s : cell_lines[c][i]) line.push_back(std::move(s));
    }
    if (p.box && p.show_edge) line.push_back({chars.right, p.border});
    out.push_back(std::move(line));
  }
}

void Table::render_caption(const Pass& p, const std::optional<Text>& text, const Style& style,
                           Lines& out) const {
  if (!text || text->empty()) return;
  int table_width = std::accumulate(p.widths.begin(), p.widths.end(), 0) + extra_width();
  Text centred = *text;
  centred.set_options({Justify::center, Overflow::fold, false});
  for (auto& l : centred.render(p.options.with_width(table_width))) {
    apply_style(l, style);
    out.push_back(std::move(l));
  }
}

Lines Table::render(const RenderOptions& options) const {
  Lines out;
  if (columns_.empty()) return out;
  Pass p{options,
         box_of(options_),
         options_.show_edge.value_or(true),
         options_.padding.value_or(Padding(0, 1)),
         options_.style.value_or(Style()),
         options_.border_style.value_or(Style()),
         options_.header_style.value_or(Style().set(kBold, true)),
         column_widths(options)};
  bool show_header = options_.show_header.value_or(true);
  bool show_lines = options_.show_lines.value_or(false);
  const auto row_styles = options_.row_styles.value_or(std::vector<Style>{});
  static const BoxRow kNoBox;

  render_caption(p, options_.title, options_.title_style.value_or(Style().set(kItalic, true)), out);
  if (p.box && p.show_edge) out.push_back(border_rule(p, p.box->top()));
  if (show_header) {
    std::vector<const Renderable*> headers;
    for (const auto& col : columns_) headers.push_back(&col.header);
    render_row(p, headers, p.box ? p.box->head() : kNoBox, Style(), true, out);
    if (p.box) out.push_back(border_rule(p, p.box->head_row()));
  }
  std::vector<const Renderable*> cells;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rows_[r];
    Style row_style = row_styles.empty() ? Style() : row_styles[r % row_styles.size()];
    if (row.options.style) row_style += *row.options.style;
    cells.clear();
    for (const auto& cell : row.cells) cells.push_back(cell.get().get());
    render_row(p, cells, p.box ? p.box->mid() : kNoBox, row_style, false, out);
    bool last = r + 1 == rows_.size();
    if (p.box && !last && (show_lines || row.options.end_section))
      out.push_back(border_rule(p, p.box->row()));
  }
  if (p.box && p.show_edge) out.push_back(border_rule(p, p.box->bottom()));
  render_caption(p, options_.caption,
                 options_.caption_style.value_or(Style().set(kDim, true).set(kItalic, true)), out);
  return out;
}

}  // namespace console
