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
  int used = 0;
  std::size_t keep = 0;
  for (; keep < line.size(); ++keep) {
    Segment& seg = line[keep];
    if (seg.control) continue;
    if (used >= width) break;
    int w = cell_len(seg.text);
    if (used + w <= width) {
      used += w;
      continue;
    }
    // Cut inside this segment; a wide character that no longer fits
    // becomes a blank.
    seg.text.resize(prefix_fitting(seg.text, width - used));
    used += cell_len(seg.text);
    seg.text.append(static_cast<std::size_t>(width - used), ' ');
    used = width;
    ++keep;
    break;
  }
  // Beyond the width only control segments stay.
  std::size_t out = keep;
  for (std::size_t i = keep; i < line.size(); ++i)
    if (line[i].control) line[out++] = std::move(line[i]);
  line.resize(out);
  if (used < width) line.push_back({std::string(static_cast<std::size_t>(width - used), ' '), pad_style});
  return line;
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
