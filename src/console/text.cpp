#include "console/text.hpp"

#include <algorithm>

#include "console/cells.hpp"
#include "console/markup.hpp"

namespace console {
namespace {

constexpr std::string_view kEllipsis = "…";

// Cuts a one-line text to `width` cells as `overflow` says.
Text truncate(const Text& line, int width, Overflow overflow) {
  if (overflow == Overflow::ignore || line.cell_len() <= width) return line;
  if (overflow != Overflow::ellipsis || width <= 0)
    return line.slice(0, prefix_fitting(line.plain(), std::max(0, width)));
  std::size_t keep = prefix_fitting(line.plain(), width - 1);
  Text cut = line.slice(0, keep);
  // The ellipsis carries the style of the character it replaces: spans that
  // ran up to the cut continue over it.
  Text out(cut.plain() + std::string(kEllipsis), cut.style(), cut.options());
  for (const auto& span : cut.spans())
    out.stylize(span.style, span.start, span.end == keep ? out.plain().size() : span.end);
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

Line Text::to_line() const {
  Line line;
  if (plain_.empty()) return line;
  if (spans_.empty()) {
    line.push_back({plain_, style_});
    return line;
  }
  std::vector<std::size_t> cuts{0, plain_.size()};
  for (const auto& s : spans_) {
    cuts.push_back(std::min(s.start, plain_.size()));
    cuts.push_back(std::min(s.end, plain_.size()));
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    std::size_t a = cuts[i], b = cuts[i + 1];
    Style style = style_;
    for (const auto& s : spans_)
      if (s.start <= a && s.end >= b) style += s.style;
    if (!line.empty() && line.back().style == style)
      line.back().text.append(plain_, a, b - a);
    else
      line.push_back({plain_.substr(a, b - a), style});
  }
  return line;
}

std::vector<Text> wrap_line(const Text& line, int width, Overflow overflow, bool no_wrap) {
  if (no_wrap || line.cell_len() <= width) return {truncate(line, width, overflow)};
  std::vector<Text> out;
  const std::string& text = line.plain();
  std::size_t line_start = 0, line_end = 0;
  int used = 0;
  bool open = false;
  auto flush = [&] {
    out.push_back(truncate(line.slice(line_start, line_end), width, overflow));
    open = false;
    used = 0;
  };
  for (const Word& w : split_words(text)) {
    if (open && used + w.width > width) flush();
    if (!open && w.width > width && overflow == Overflow::fold) {
      auto pieces = fold_word(text, w.start, w.word_end, width);
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        out.push_back(line.slice(pieces[i].first, pieces[i].second));
      line_start = pieces.back().first;
      line_end = pieces.back().second;
      used = console::cell_len(std::string_view(text).substr(line_start, line_end - line_start));
      open = true;
    } else {
      if (!open) line_start = w.start, open = true;
      line_end = w.word_end;
      used += w.width;
    }
    used += w.space_width;
  }
  if (open) flush();
  return out;
}

Lines Text::render(const RenderOptions& options) const {
  Justify justify = options.justify.value_or(options_.justify);
  Overflow overflow = options.overflow.value_or(options_.overflow);
  bool no_wrap = options_.no_wrap || options.no_wrap;
  int width = options.max_width;
  Lines lines;
  auto emit = [&](Line segs) {
    int gap = options.soft_wrap ? 0 : std::max(0, width - line_width(segs));
    if (gap > 0 && justify != Justify::default_justify) {
      int left = justify == Justify::right ? gap : justify == Justify::center ? gap / 2 : 0;
      if (left > 0) segs.insert(segs.begin(), Segment{std::string(left, ' '), style_});
      if (gap - left > 0) segs.push_back({std::string(gap - left, ' '), style_});
    }
    lines.push_back(std::move(segs));
  };
  auto render_line = [&](const Text& source) {
    // Most lines fit as they are.
    if (options.soft_wrap || source.cell_len() <= width) {
      emit(source.to_line());
      return;
    }
    for (const Text& piece : wrap_line(source, width, overflow, no_wrap)) emit(piece.to_line());
  };
  if (plain_.find('\t') != std::string::npos) {
    for (const Text& source : expand_tabs().split_lines()) render_line(source);
  } else if (plain_.find('\n') == std::string::npos) {
    render_line(*this);
  } else {
    for (const Text& source : split_lines()) render_line(source);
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
