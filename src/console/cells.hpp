// Terminal cell widths.
//
// Text is measured in clusters: a base character followed by the characters
// that draw on top of it (combining marks, variation selectors, and anything
// joined with a zero-width joiner). Wide East Asian characters and emoji take
// two cells; a character followed by variation selector 16 (emoji
// presentation) takes two; combining marks, joiners and control characters
// take none; everything else, box drawing included, takes one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// Cells taken by one code point on its own.
int char_width(char32_t cp);

// Cells taken by a whole text (no line breaks expected).
int cell_len(std::string_view text);

// One cluster of a text: its byte range and its width.
struct Cluster {
  std::size_t start = 0;
  std::size_t end = 0;
  int width = 0;
};

// Splits a text into clusters, in order.
std::vector<Cluster> clusters(std::string_view text);

// The longest prefix (whole clusters) that fits in `width` cells, as a byte length.
std::size_t prefix_fitting(std::string_view text, int width);

// The text cut to at most `width` cells; `ellipsis` replaces the last cell
// when the text had to be cut.
std::string crop(std::string_view text, int width, bool ellipsis = false);

}  // namespace console
