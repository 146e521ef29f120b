#include "console/table.hpp"

#include <algorithm>
#include <numeric>

#include "base/errors.hpp"
#include "console/markup.hpp"

namespace console {
namespace {

// The table's box; without a header row, a box whose header is drawn
// heavier takes its plain form.
const Box* box_of(const TableOptions& o) {
  const Box* box = o.box.value_or(&boxes::HEAVY_HEAD);
  if (box == &boxes::HEAVY_HEAD && !o.show_header.value_or(true)) return &boxes::SQUARE;
  return box;
}

std::string repeat(const std::string& unit, int count) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(std::max(0, count)));
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// a * b / c rounded up, and rounded to the nearest with halves to the even
// neighbour (for a, b >= 0 and c > 0).
long long div_ceil(long long a, long long b, long long c) { return (a * b + c - 1) / c; }
long long div_round_even(long long a, long long b, long long c) {
  long long q = a * b / c, r = a * b % c;
  if (2 * r > c || (2 * r == c && q % 2 == 1)) ++q;
  return q;
}

// Shares `total` out in proportion to `weights`: each its whole share, the
// cells left over one by one from the first column on.
std::vector<int> proportional_shares(int total, const std::vector<int>& weights) {
  std::vector<int> out(weights.size(), 0);
  long long sum = std::accumulate(weights.begin(), weights.end(), 0LL);
  if (sum <= 0 || total <= 0) return out;
  int given = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    out[i] = static_cast<int>(static_cast<long long>(total) * weights[i] / sum);
    given += out[i];
  }
  for (std::size_t i = 0; given < total; i = (i + 1) % weights.size())
    if (weights[i] > 0) ++out[i], ++given;
  return out;
}

// Shares `total` out in proportion to `ratios`, going from the first
// column: each takes its share of what is left, rounded up.
std::vector<int> ratio_distribute(int total, const std::vector<int>& ratios) {
  long long total_ratio = std::accumulate(ratios.begin(), ratios.end(), 0LL);
  long long remaining = total;
  std::vector<int> out;
  out.reserve(ratios.size());
  for (int ratio : ratios) {
    long long share = total_ratio > 0 ? div_ceil(ratio, remaining, total_ratio) : remaining;
    out.push_back(static_cast<int>(share));
    total_ratio -= ratio;
    remaining -= share;
  }
  return out;
}

// Takes `total` off `values` in proportion to `ratios`, each column giving
// up at most its `maximums` entry; going from the first column, each gives
// its share of what is left, rounded half to even.
std::vector<int> ratio_reduce(int total, std::vector<int> ratios, const std::vector<int>& maximums,
                              const std::vector<int>& values) {
  for (std::size_t i = 0; i < ratios.size(); ++i)
    if (maximums[i] <= 0) ratios[i] = 0;
  long long total_ratio = std::accumulate(ratios.begin(), ratios.end(), 0LL);
  if (total_ratio == 0) return values;
  long long remaining = total;
  std::vector<int> out;
  out.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (ratios[i] > 0 && total_ratio > 0) {
      long long share = std::min<long long>(maximums[i], div_round_even(ratios[i], remaining, total_ratio));
      out.push_back(static_cast<int>(values[i] - share));
      remaining -= share;
      total_ratio -= ratios[i];
    } else {
      out.push_back(values[i]);
    }
  }
  return out;
}

// Narrows the widest wrapping columns to fit `room`: each round takes the
// excess off the columns of the greatest width together, at most down to
// the next width below, no column going below its entry in `minimums`.
std::vector<int> collapse_widths(std::vector<int> widths, const std::vector<bool>& wrapable,
                                 const std::vector<int>& minimums, int room) {
  int total = std::accumulate(widths.begin(), widths.end(), 0);
  int excess = total - room;
  const std::size_t n = widths.size();
  while (total > 0 && excess > 0) {
    std::vector<bool> narrowable(n);
    int widest = 0;
    for (std::size_t c = 0; c < n; ++c) {
      narrowable[c] = wrapable[c] && widths[c] > minimums[c];
      if (narrowable[c]) widest = std::max(widest, widths[c]);
    }
    int second = 0;
    for (std::size_t c = 0; c < n; ++c)
      if (narrowable[c] && widths[c] != widest) second = std::max(second, widths[c]);
    std::vector<int> ratios(n, 0), maximums(n, 0);
    bool any = false;
    for (std::size_t c = 0; c < n; ++c) {
      if (!narrowable[c] || widths[c] != widest) continue;
      ratios[c] = 1;
      maximums[c] = std::min({excess, widest - second, widths[c] - minimums[c]});
      any = true;
    }
    if (!any || widest == second) break;
    widths = ratio_reduce(excess, ratios, maximums, widths);
    total = std::accumulate(widths.begin(), widths.end(), 0);
    excess = total - room;
  }
  return widths;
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
    // Fixed, minimum and maximum widths leave room for the padding on both
    // sides, also at the table's outer edges where pad_edge drops it from
    // the cells.
    Padding all = options_.padding.value_or(Padding(0, 1));
    const int full_pad =
        (c > 0 && options_.collapse_padding.value_or(false) ? std::max(0, all.left - all.right) : all.left) +
        all.right;
    Measurement m;
    if (col.width) {
      out.push_back(Measurement{*col.width, *col.width} + full_pad);
      continue;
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
    }
    m = m + pad;
    if (col.min_width) {
      int least = *col.min_width + full_pad;
      m.minimum = std::max(m.minimum, least), m.maximum = std::max(m.maximum, least);
    }
    if (col.max_width) {
      int most = *col.max_width + full_pad;
      m.maximum = std::min(m.maximum, most), m.minimum = std::min(m.minimum, m.maximum);
    }
    out.push_back(m);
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
  for (const auto& m : ms) widths.push_back(m.maximum > 0 ? m.maximum : 1);  // an empty column shows one cell
  int total = std::accumulate(widths.begin(), widths.end(), 0);
  bool expand = options_.expand.value_or(false) || options_.width.has_value();
  if (total > available) {
    std::vector<bool> wrapable;
    std::vector<int> minimums;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      wrapable.push_back(!columns_[c].width && !columns_[c].no_wrap);
      // Words are held whole where cutting them would lose text; a folding
      // column breaks them onto the next line and loses nothing.
      minimums.push_back(columns_[c].overflow == Overflow::fold ? 0 : ms[c].minimum);
    }
    // The widest columns narrow together from their full widths, as the
    // console library does. When that would cut a word of a column that
    // does not fold (and so lose text), while holding every such column at
    // its longest word still fits, the columns narrow down to their longest
    // words instead.
    const std::vector<int> no_minimums(widths.size(), 0);
    std::vector<int> together = collapse_widths(widths, wrapable, no_minimums, available);
    bool cuts_words = false;
    for (std::size_t c = 0; c < widths.size(); ++c)
      if (wrapable[c] && together[c] < minimums[c]) cuts_words = true;
    std::vector<int> whole_words;
    if (cuts_words) whole_words = collapse_widths(widths, wrapable, minimums, available);
    if (cuts_words && std::accumulate(whole_words.begin(), whole_words.end(), 0) <= available)
      widths = std::move(whole_words);
    else
      widths = std::move(together);
    total = std::accumulate(widths.begin(), widths.end(), 0);
    // Last resort: every column gives up room in proportion to its width
    // (even shares would drop narrow columns whole).
    if (total > available) {
      auto cut = proportional_shares(total - available, widths);
      for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(0, widths[c] - cut[c]);
    }
  }
  // An expanding table, or one narrower than its minimum width, shares the
  // room left (up to the minimum width when one is set) among the columns
  // in proportion to their widths.
  int least = options_.min_width ? *options_.min_width - extra : 0;
  if (((expand && total < available) || (options_.min_width && total < least)) && total > 0) {
    int target = options_.min_width ? std::min(least, available) : available;
    if (target > total) {
      auto add = ratio_distribute(target - total, widths);
      for (std::size_t c = 0; c < widths.size(); ++c) widths[c] += add[c];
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
                         const Style& base, RowPlace place) const {
  const Column& col = columns_[c];
  auto [lp, rp] = cell_padding(c);
  int inner = std::max(0, p.widths[c] - lp - rp);
  RenderOptions o = p.options.with_width(inner);
  o.justify = col.justify;
  o.overflow = col.overflow;
  o.no_wrap = col.no_wrap;
  o.height.reset();
  // Vertical padding: collapsed between rows (what is left of the top
  // padding below each row but the last), and without pad_edge none above
  // the first row or below the last.
  int top = p.pad.top, bottom = p.pad.bottom;
  if (options_.collapse_padding.value_or(false) && !place.last) bottom = std::max(0, top - bottom);
  if (!options_.pad_edge.value_or(true)) {
    if (place.first) top = 0;
    if (place.last) bottom = 0;
  }
  Lines lines;
  for (int i = 0; i < top; ++i) lines.emplace_back();
  // A column with no room left inside its padding shows nothing (rather
  // than a tall stack of empty lines).
  if (inner > 0)
    for (auto& l : cell.render(o)) lines.push_back(std::move(l));
  for (int i = 0; i < bottom; ++i) lines.emplace_back();
  for (auto& l : lines) {
    Line padded;
    padded.reserve(l.size() + 3);
    if (lp > 0) padded.push_back({std::string(lp, ' '), {}});
    for (auto& s : adjust_line(std::move(l), inner)) padded.push_back(std::move(s));
    if (rp > 0) padded.push_back({std::string(rp, ' '), {}});
    // Never wider than the column, even when the padding does not fit.
    if (lp + rp > p.widths[c]) padded = adjust_line(std::move(padded), p.widths[c]);
    apply_style(padded, base);
    l = std::move(padded);
  }
  return lines;
}

void Table::render_row(const Pass& p, const std::vector<const Renderable*>& cells,
                       const BoxRow& chars, const Style& row_style, RowPlace place,
                       Lines& out) const {
  const bool header = place.header;
  std::vector<Lines> cell_lines(cells.size());
  std::vector<Style> bases(cells.size());
  std::size_t height = 0;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const Column& col = columns_[c];
    bases[c] = p.table_style +
               (header ? p.header_style + col.header_style.value_or(Style()) : col.style) +
               row_style;
    cell_lines[c] = render_cell(p, c, *cells[c], bases[c], place);
    height = std::max(height, cell_lines[c].size());
  }
  height = std::max<std::size_t>(height, 1);  // a row never vanishes
  // Shorter cells get blank lines as their column's vertical alignment says;
  // header cells sit on the header rule.
  for (std::size_t c = 0; c < cells.size(); ++c) {
    auto& lines = cell_lines[c];
    std::size_t missing = height - lines.size();
    VerticalAlign v = header ? VerticalAlign::bottom : columns_[c].vertical;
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
    render_row(p, headers, p.box ? p.box->head() : kNoBox, Style(),
               RowPlace{.header = true, .first = true, .last = rows_.empty()}, out);
    if (p.box) out.push_back(border_rule(p, p.box->head_row()));
  }
  std::vector<const Renderable*> cells;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (options.lines_full(out.size())) break;  // nothing more is wanted
    const Row& row = rows_[r];
    Style row_style = row_styles.empty() ? Style() : row_styles[r % row_styles.size()];
    if (row.options.style) row_style += *row.options.style;
    cells.clear();
    for (const auto& cell : row.cells) cells.push_back(cell.get().get());
    render_row(p, cells, p.box ? p.box->mid() : kNoBox, row_style,
               RowPlace{.first = r == 0 && !show_header, .last = r + 1 == rows_.size()}, out);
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
