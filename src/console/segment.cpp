#include "console/segment.hpp"

#include "console/cells.hpp"

namespace console {

int line_width(const Line& line) {
  int total = 0;
  for (const auto& s : line)
    if (!s.control) total += cell_len(s.text);
  return total;
}

Line adjust_line(Line line, int width, const Style& pad_style) {
  Line out;
  out.reserve(line.size() + 1);
  int used = 0;
  for (auto& seg : line) {
    if (seg.control) {
      out.push_back(std::move(seg));
      continue;
    }
    if (used >= width) break;
    int w = cell_len(seg.text);
    if (used + w <= width) {
      used += w;
      out.push_back(std::move(seg));
      continue;
    }
    // Cut inside this segment; a wide character that no longer fits
    // becomes a blank.
    std::size_t keep = prefix_fitting(seg.text, width - used);
    std::string text = seg.text.substr(0, keep);
    used += cell_len(text);
    while (used < width) text += ' ', ++used;
    out.push_back({std::move(text), seg.style});
    break;
  }
  if (used < width) out.push_back({std::string(width - used, ' '), pad_style});
  return out;
}

void apply_style(Line& line, const Style& style) {
  if (style.is_null()) return;
  for (auto& s : line)
    if (!s.control) s.style = style + s.style;
}

void apply_style_over(Line& line, const Style& style) {
  if (style.is_null()) return;
  for (auto& s : line)
    if (!s.control) s.style = s.style + style;
}

void set_shape(Lines& lines, int width, int height, const Style& style) {
  for (auto& line : lines) line = adjust_line(std::move(line), width, style);
  while (static_cast<int>(lines.size()) < height) lines.push_back(blank_line(width, style));
}

std::string line_text(const Line& line) {
  std::string out;
  for (const auto& s : line)
    if (!s.control) out += s.text;
  return out;
}

Line blank_line(int width, const Style& style) {
  Line line;
  if (width > 0) line.push_back({std::string(width, ' '), style});
  return line;
}

}  // namespace console
