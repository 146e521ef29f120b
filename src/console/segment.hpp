// The unit of rendered output: a piece of text in one style. A rendered
// renderable is a list of lines, each a list of segments; the console turns
// them into characters and escape codes.
#pragma once

#include <string>
#include <vector>

#include "console/style.hpp"

namespace console {

struct Segment {
  std::string text;
  Style style;
  // A control segment (cursor movement, screen clearing) takes no cells and
  // is written as it is; live regions use them.
  bool control = false;

  friend bool operator==(const Segment&, const Segment&) = default;
};

using Line = std::vector<Segment>;
using Lines = std::vector<Line>;

// Cells taken by a line.
int line_width(const Line& line);

// The line cut or padded with blanks (in `pad_style`) to exactly `width` cells.
Line adjust_line(Line line, int width, const Style& pad_style = {});

// Lays `style` under every segment of the line (the segment's own style wins).
void apply_style(Line& line, const Style& style);
// Lays `style` over every segment of the line.
void apply_style_over(Line& line, const Style& style);

// Pads every line to `width` and appends blank lines up to `height`.
void set_shape(Lines& lines, int width, int height, const Style& style = {});

// The plain characters of a line.
std::string line_text(const Line& line);

// A blank line of `width` cells.
Line blank_line(int width, const Style& style = {});

}  // namespace console
