#include "console/text.hpp"

#include <algorithm>
#include <optional>

#include "console/cells.hpp"
#include "console/detail/text_internal.hpp"
#include "console/markup.hpp"

namespace console {
namespace {

constexpr std::string_view kEllipsis = "…";

// Cuts a one-line text to `width` cells as `overflow` says. The ellipsis
// (after a blank, where a wide character no longer fits) carries the style
// of the first character it replaces: the spans that went on past the cut
// cover it, those that ended there do not.
Text truncate(const Text& line, int width, Overflow overflow) {
  if (overflow == Overflow::ignore || line.cell_len() <= width) return line;
  if (overflow != Overflow::ellipsis || width <= 0)
    return line.slice(0, prefix_fitting(line.plain(), std::max(0, width)));
  std::size_t keep = prefix_fitting(line.plain(), width - 1);
  int blanks = width - 1 - console::cell_len(std::string_view(line.plain()).substr(0, keep));
  Text out(line.plain().substr(0, keep) + std::string(static_cast<std::size_t>(std::max(0, blanks)), ' ') +
               std::string(kEllipsis),
           line.style(), line.options());
  for (const auto& span : line.spans()) {
    if (span.start > keep) continue;
    out.stylize(span.style, span.start, span.end > keep ? out.plain().size() : span.end);
  }
  return out;
}

struct Word {
  std::size_t start, word_end, end;  // word_end: end of the non-blank part
  int width, space_width;
};

std::vector<Word> split_words(std::string_view text) {
  std::vector<Word> words;
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
  if (ascii) {
    // One cell per byte: no clusters needed.
    std::size_t i = 0;
    while (i < text.size()) {
      Word w{i, i, i, 0, 0};
      while (i < text.size() && text[i] != ' ') ++i;
      w.word_end = i;
      while (i < text.size() && text[i] == ' ') ++i;
      w.end = i;
      w.width = static_cast<int>(w.word_end - w.start);
      w.space_width = static_cast<int>(w.end - w.word_end);
      words.push_back(w);
    }
    return words;
  }
  auto cs = clusters(text);
  std::size_t i = 0;
  while (i < cs.size()) {
    Word w{cs[i].start, cs[i].start, cs[i].start, 0, 0};
    while (i < cs.size() && text[cs[i].start] != ' ') w.width += cs[i].width, ++i;
    w.word_end = i < cs.size() ? cs[i].start : text.size();
    while (i < cs.size() && text[cs[i].start] == ' ') w.space_width += cs[i].width, ++i;
    w.end = i < cs.size() ? cs[i].start : text.size();
    words.push_back(w);
  }
  return words;
}

// Splits a word wider than the line into pieces of at most `width` cells.
std::vector<std::pair<std::size_t, std::size_t>> fold_word(std::string_view text, std::size_t start,
                                                           std::size_t end, int width) {
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  std::size_t piece_start = start;
  int used = 0;
  for (const auto& c : clusters(text.substr(start, end - start))) {
    if (used + c.width > width && used > 0) {
      pieces.emplace_back(piece_start, start + c.start);
      piece_start = start + c.start;
      used = 0;
    }
    used += c.width;
  }
  pieces.emplace_back(piece_start, end);
  return pieces;
}

// A stretch of the text in one resolved style.
struct Run {
  std::size_t start, end;
  Style style;
};

// The styles of a whole text, resolved in one sweep over the span starts and
// ends. The spans in force are kept in a tree over their order, each node
// holding its children's styles laid one over the other, so a span that
// starts or ends costs a walk up the tree and never a pass over every span:
// O((n + s log s)) for n bytes and s spans, however the spans nest.
std::vector<Run> resolve_runs(const Text& text) {
  const std::string& plain = text.plain();
  const std::vector<Span>& spans = text.spans();
  std::vector<Run> runs;
  if (plain.empty()) return runs;
  if (spans.empty()) {
    runs.push_back({0, plain.size(), text.style()});
    return runs;
  }
  struct Event {
    std::size_t at, span;
    bool starts;
  };
  std::vector<Event> events;
  events.reserve(spans.size() * 2);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    std::size_t start = std::min(spans[i].start, plain.size());
    std::size_t end = std::min(spans[i].end, plain.size());
    if (start >= end) continue;
    events.push_back({start, i, true});
    events.push_back({end, i, false});
  }
  std::sort(events.begin(), events.end(),
            [](const Event& a, const Event& b) { return a.at < b.at; });
  std::size_t leaves = 1;
  while (leaves < spans.size()) leaves *= 2;
  std::vector<Style> tree(2 * leaves);  // the null style lays nothing over
  auto set_leaf = [&](std::size_t i, const Style& style) {
    std::size_t node = leaves + i;
    tree[node] = style;
    for (node /= 2; node >= 1; node /= 2) tree[node] = tree[2 * node] + tree[2 * node + 1];
  };
  std::size_t next = 0, at = 0;
  while (at < plain.size()) {
    for (; next < events.size() && events[next].at <= at; ++next)
      set_leaf(events[next].span, events[next].starts ? spans[events[next].span].style : Style());
    std::size_t end = next < events.size() ? events[next].at : plain.size();
    Style style = text.style() + tree[1];
    if (!runs.empty() && runs.back().style == style)
      runs.back().end = end;
    else
      runs.push_back({at, end, std::move(style)});
    at = end;
  }
  return runs;
}

// The segments of the bytes [start, end) of `plain`, styled by its runs.
Line line_of(const std::vector<Run>& runs, std::size_t start, std::size_t end, const std::string& plain) {
  Line line;
  auto it = std::upper_bound(runs.begin(), runs.end(), start,
                             [](std::size_t at, const Run& run) { return at < run.end; });
  for (; it != runs.end() && it->start < end; ++it) {
    std::size_t a = std::max(it->start, start), b = std::min(it->end, end);
    if (a < b) line.push_back({plain.substr(a, b - a), it->style});
  }
  return line;
}

// One piece of a wrapped line: a byte range, cut to the width as the
// overflow says when it is too wide unless it is a piece of a folded word
// (which is never wider than one cluster more than the width).
struct Piece {
  std::size_t start, end;
  bool cut = true;
};

// The pieces of one line (no line feeds) of `text`, at most `width` cells
// each once cut.
std::vector<Piece> wrap_pieces(std::string_view text, int width, Overflow overflow, bool no_wrap) {
  if (no_wrap || console::cell_len(text) <= width) return {{0, text.size()}};
  std::vector<Piece> out;
  std::size_t line_start = 0, line_end = 0;
  int used = 0;
  bool open = false;
  auto flush = [&] {
    out.push_back({line_start, line_end});
    open = false;
    used = 0;
  };
  // A line keeps the blanks after its last word as far as they fit, so a
  // styled blank at a break still shows.
  auto take_blanks = [&](const Word& w) {
    int room = std::max(0, width - used);
    line_end = w.word_end + static_cast<std::size_t>(std::min(room, w.space_width));
  };
  for (const Word& w : split_words(text)) {
    if (open && used + w.width > width) flush();
    if (!open && w.width > width && overflow == Overflow::fold) {
      auto pieces = fold_word(text, w.start, w.word_end, width);
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        out.push_back({pieces[i].first, pieces[i].second, false});
      line_start = pieces.back().first;
      line_end = pieces.back().second;
      used = console::cell_len(text.substr(line_start, line_end - line_start));
      open = true;
      if (w.space_width > 0) take_blanks(w);
    } else {
      if (!open) line_start = w.start, open = true;
      used += w.width;
      take_blanks(w);
    }
    used += w.space_width;
  }
  if (open) flush();
  return out;
}

// The resolved style of the byte at `at` (the base style past the end).
Style style_at(const std::vector<Run>& runs, std::size_t at, const Style& base) {
  auto it = std::upper_bound(runs.begin(), runs.end(), at,
                             [](std::size_t pos, const Run& run) { return pos < run.end; });
  return it != runs.end() && it->start <= at ? it->style : base;
}

// The segments of `plain`'s bytes [start, end) cut to `width` cells as
// `overflow` says. An ellipsis, after a blank where a wide character no
// longer fits, carries the style of the first character it replaces.
Line fitted_line(const std::vector<Run>& runs, const std::string& plain, const Style& base,
                 std::size_t start, std::size_t end, int width, Overflow overflow) {
  std::string_view piece = std::string_view(plain).substr(start, end - start);
  if (overflow == Overflow::ignore || console::cell_len(piece) <= width)
    return line_of(runs, start, end, plain);
  if (overflow != Overflow::ellipsis || width <= 0)
    return line_of(runs, start, start + prefix_fitting(piece, std::max(0, width)), plain);
  std::size_t keep = prefix_fitting(piece, width - 1);
  Line line = line_of(runs, start, start + keep, plain);
  int blanks = width - 1 - console::cell_len(piece.substr(0, keep));
  line.push_back({std::string(static_cast<std::size_t>(std::max(0, blanks)), ' ') + std::string(kEllipsis),
                  style_at(runs, start + keep, base)});
  return line;
}

}  // namespace

Content::Content(const Text& text) : ptr_(std::make_shared<Text>(text)) {}
Content::Content(const std::string& markup) : ptr_(std::make_shared<Text>(render_markup(markup))) {}
Content::Content(std::string_view markup) : ptr_(std::make_shared<Text>(render_markup(markup))) {}

Text Text::from_markup(std::string_view markup, Style style, TextOptions options) {
  Text text = render_markup(markup, std::move(style));
  text.options_ = options;
  return text;
}

Text& Text::append(std::string_view text, const Style& style) {
  std::size_t start = plain_.size();
  plain_ += text;
  if (!style.is_null() && !text.empty()) spans_.push_back({start, plain_.size(), style});
  return *this;
}

Text& Text::append(const Text& other) {
  std::size_t offset = plain_.size();
  plain_ += other.plain_;
  if (!other.style_.is_null() && !other.plain_.empty())
    spans_.push_back({offset, plain_.size(), other.style_});
  for (const auto& span : other.spans_)
    spans_.push_back({span.start + offset, span.end + offset, span.style});
  return *this;
}

Text& Text::stylize(const Style& style, std::size_t start, std::size_t end) {
  end = std::min(end, plain_.size());
  if (start < end && !style.is_null()) spans_.push_back({start, end, style});
  return *this;
}

int Text::cell_len() const { return console::cell_len(plain_); }

Text Text::slice(std::size_t start, std::size_t end) const {
  end = std::min(end, plain_.size());
  start = std::min(start, end);
  Text out(plain_.substr(start, end - start), style_, options_);
  for (const auto& span : spans_) {
    std::size_t s = std::max(span.start, start), e = std::min(span.end, end);
    if (s < e) out.spans_.push_back({s - start, e - start, span.style});
  }
  return out;
}

Text Text::expand_tabs(int tab_size) const {
  if (plain_.find('\t') == std::string::npos) return *this;
  // Old byte offset -> new byte offset, so spans keep covering their text.
  std::vector<std::size_t> moved(plain_.size() + 1);
  std::string out;
  int column = 0;
  for (const auto& c : clusters(plain_)) {
    for (std::size_t i = c.start; i < c.end; ++i) moved[i] = out.size();
    char first = plain_[c.start];
    if (first == '\t') {
      int blanks = tab_size - column % tab_size;
      out.append(static_cast<std::size_t>(blanks), ' ');
      column += blanks;
    } else {
      out.append(plain_, c.start, c.end - c.start);
      column = first == '\n' ? 0 : column + c.width;
    }
  }
  moved[plain_.size()] = out.size();
  Text text(std::move(out), style_, options_);
  for (const auto& span : spans_)
    text.stylize(span.style, moved[std::min(span.start, plain_.size())],
                 moved[std::min(span.end, plain_.size())]);
  return text;
}

std::vector<Text> Text::split_lines() const {
  std::vector<Text> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = plain_.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(slice(start, plain_.size()));
      break;
    }
    lines.push_back(slice(start, nl));
    start = nl + 1;
  }
  return lines;
}

Line Text::to_line() const { return line_of(resolve_runs(*this), 0, plain_.size(), plain_); }

namespace detail {
Text single_line(const Text& text) {
  if (text.plain().find('\n') == std::string::npos) return text;
  std::string plain = text.plain();
  std::replace(plain.begin(), plain.end(), '\n', ' ');
  Text out(std::move(plain), text.style(), text.options());
  for (const auto& span : text.spans()) out.stylize(span.style, span.start, span.end);
  return out;
}
}  // namespace detail

std::vector<Text> wrap_line(const Text& line, int width, Overflow overflow, bool no_wrap) {
  std::vector<Text> out;
  for (const Piece& piece : wrap_pieces(line.plain(), width, overflow, no_wrap))
    out.push_back(piece.cut ? truncate(line.slice(piece.start, piece.end), width, overflow)
                            : line.slice(piece.start, piece.end));
  return out;
}

Lines Text::render(const RenderOptions& options) const {
  Justify justify = options_.justify != Justify::default_justify
                        ? options_.justify
                        : options.justify.value_or(Justify::default_justify);
  Overflow overflow = options_.overflow ? *options_.overflow : options.overflow.value_or(Overflow::fold);
  bool no_wrap = options_.no_wrap || options.no_wrap;
  int width = options.max_width;
  Lines lines;
  auto emit = [&](Line segs) {
    if (justify == Justify::center || justify == Justify::right) {
      // Centred and right-aligned lines are aligned without trailing blanks.
      while (!segs.empty()) {
        std::string& t = segs.back().text;
        std::size_t keep = t.find_last_not_of(' ');
        if (keep == std::string::npos) {
          segs.pop_back();
          continue;
        }
        t.resize(keep + 1);
        break;
      }
    }
    int gap = options.soft_wrap ? 0 : std::max(0, width - line_width(segs));
    if (gap > 0 && justify != Justify::default_justify) {
      int left = justify == Justify::right ? gap : justify == Justify::center ? gap / 2 : 0;
      if (left > 0) segs.insert(segs.begin(), Segment{std::string(left, ' '), style_});
      if (gap - left > 0) segs.push_back({std::string(gap - left, ' '), style_});
    }
    lines.push_back(std::move(segs));
  };
  // Styles are resolved once for the whole text; every line and wrapped
  // piece then takes only the runs it covers.
  std::optional<Text> expanded;
  if (plain_.find('\t') != std::string::npos) expanded = expand_tabs();
  const Text& source = expanded ? *expanded : *this;
  const std::string& plain = source.plain();
  const std::vector<Run> runs = resolve_runs(source);
  std::size_t start = 0;
  while (!options.lines_full(lines.size())) {
    std::size_t end = std::min(plain.find('\n', start), plain.size());
    std::string_view text = std::string_view(plain).substr(start, end - start);
    if (options.soft_wrap || console::cell_len(text) <= width) {
      emit(line_of(runs, start, end, plain));
    } else {
      for (const Piece& piece : wrap_pieces(text, width, overflow, no_wrap))
        emit(piece.cut ? fitted_line(runs, plain, style_, start + piece.start, start + piece.end, width, overflow)
                       : line_of(runs, start + piece.start, start + piece.end, plain));
    }
    if (end == plain.size()) break;
    start = end + 1;
  }
  return lines;
}

Measurement Text::measure(const RenderOptions& options) const {
  int maximum = 0, minimum = 0;
  std::string_view rest = plain_;
  while (true) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    maximum = std::max(maximum, console::cell_len(line));
    if (!options_.no_wrap)
      for (const Word& w : split_words(line)) minimum = std::max(minimum, w.width);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (options_.no_wrap) minimum = maximum;
  return Measurement{minimum, maximum}.clamp(0, options.max_width);
}

}  // namespace console
