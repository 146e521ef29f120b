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

Lines Table::render(const RenderOptions& options) const {
  Lines out;
  if (columns_.empty()) return out;
  const Box* box = box_of(options_);
  bool show_edge = options_.show_edge.value_or(true);
  bool show_header = options_.show_header.value_or(true);
  bool show_lines = options_.show_lines.value_or(false);
  Padding pad = options_.padding.value_or(Padding(0, 1));
  Style table_style = options_.style.value_or(Style());
  Style border = options_.border_style.value_or(Style());
  Style header_style = options_.header_style.value_or(Style().set(kBold, true));
  const auto row_styles = options_.row_styles.value_or(std::vector<Style>{});

  std::vector<int> widths = column_widths(options);
  int table_width = std::accumulate(widths.begin(), widths.end(), 0) + extra_width();

  auto rule = [&](const BoxRow& r) {
    Line line;
    std::string text = show_edge ? r.left : "";
    for (std::size_t c = 0; c < widths.size(); ++c) {
      if (c > 0) text += r.divider;
      text += repeat(r.horizontal, widths[c]);
    }
    if (show_edge) text += r.right;
    line.push_back({std::move(text), border + Style()});
    return line;
  };
  auto caption = [&](const std::optional<Text>& t, const Style& style) {
    if (!t || t->empty()) return;
    Text centred = *t;
    centred.set_options({Justify::center, Overflow::fold, false});
    RenderOptions o = options.with_width(table_width);
    for (auto& l : centred.render(o)) {
      apply_style(l, style);
      out.push_back(std::move(l));
    }
  };
  auto draw_row = [&](const std::vector<const Renderable*>& cells, const BoxRow& chars,
                      const Style& row_style, bool header) {
    std::vector<Lines> cell_lines(cells.size());
    std::size_t height = 0;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const Column& col = columns_[c];
      auto [lp, rp] = cell_padding(c);
      int inner = std::max(0, widths[c] - lp - rp);
      RenderOptions o = options.with_width(inner);
      o.justify = col.justify;
      o.overflow = col.overflow;
      o.no_wrap = col.no_wrap;
      o.height.reset();
      Style base = table_style + (header ? header_style + col.header_style.value_or(Style())
                                         : col.style) + row_style;
      Lines lines = cells[c]->render(o);
      Lines padded;
      for (int i = 0; i < pad.top; ++i) padded.push_back({});
      for (auto& l : lines) padded.push_back(std::move(l));
      for (int i = 0; i < pad.bottom; ++i) padded.push_back({});
      for (auto& l : padded) {
        Line cell;
        if (lp > 0) cell.push_back({std::string(lp, ' '), {}});
        for (auto& s : adjust_line(std::move(l), inner)) cell.push_back(std::move(s));
        if (rp > 0) cell.push_back({std::string(rp, ' '), {}});
        apply_style(cell, base);
        l = std::move(cell);
      }
      height = std::max(height, padded.size());
      cell_lines[c] = std::move(padded);
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const Column& col = columns_[c];
      auto& lines = cell_lines[c];
      Style base = table_style + (header ? header_style : col.style) + row_style;
      std::size_t missing = height - lines.size();
      std::size_t above = col.vertical == VerticalAlign::bottom ? missing
                          : col.vertical == VerticalAlign::middle ? missing / 2 : 0;
      lines.insert(lines.begin(), above, blank_line(widths[c], base));
      while (lines.size() < height) lines.push_back(blank_line(widths[c], base));
    }
    for (std::size_t i = 0; i < height; ++i) {
      Line line;
      if (box && show_edge) line.push_back({chars.left, border});
      for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c > 0 && box) line.push_back({chars.divider, border});
        for (auto& s : cell_lines[c][i]) line.push_back(std::move(s));
      }
      if (box && show_edge) line.push_back({chars.right, border});
      out.push_back(std::move(line));
    }
  };

  caption(options_.title, options_.title_style.value_or(Style().set(kItalic, true)));
  if (box && show_edge) out.push_back(rule(box->top()));
  if (show_header) {
    std::vector<const Renderable*> headers;
    for (const auto& col : columns_) headers.push_back(&col.header);
    draw_row(headers, box ? box->head() : BoxRow{}, Style(), true);
    if (box) out.push_back(rule(box->head_row()));
  }
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rows_[r];
    Style row_style = row_styles.empty() ? Style() : row_styles[r % row_styles.size()];
    if (row.options.style) row_style += *row.options.style;
    std::vector<const Renderable*> cells;
    for (const auto& cell : row.cells) cells.push_back(cell.get().get());
    draw_row(cells, box ? box->mid() : BoxRow{}, row_style, false);
    bool last = r + 1 == rows_.size();
    if (box && !last && (show_lines || row.options.end_section)) out.push_back(rule(box->row()));
  }
  if (box && show_edge) out.push_back(rule(box->bottom()));
  caption(options_.caption, options_.caption_style.value_or(Style().set(kDim, true).set(kItalic, true)));
  return out;
}

}  // namespace console
