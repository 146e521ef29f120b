// Border sets for panels and tables.
//
// A box is eight rows of four characters (left edge, horizontal line or
// cell filler, column divider, right edge):
//   top, head (header cells), head_row (below the header), mid (body cells),
//   row (between body rows), foot_row (above the footer), foot, bottom.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace console {

struct BoxRow {
  std::string left, horizontal, divider, right;
};

class Box {
 public:
  // From eight lines of four characters each.
  explicit Box(std::string_view drawing);

  const BoxRow& top() const { return rows_[0]; }
  const BoxRow& head() const { return rows_[1]; }
  const BoxRow& head_row() const { return rows_[2]; }
  const BoxRow& mid() const { return rows_[3]; }
  const BoxRow& row() const { return rows_[4]; }
  const BoxRow& foot_row() const { return rows_[5]; }
  const BoxRow& foot() const { return rows_[6]; }
  const BoxRow& bottom() const { return rows_[7]; }

  // True when the box draws its vertical edges with visible characters.
  bool has_vertical_edges() const;

 private:
  std::array<BoxRow, 8> rows_;
};

namespace boxes {
extern const Box ASCII;
extern const Box SQUARE;
extern const Box ROUNDED;
extern const Box HEAVY;
extern const Box HEAVY_HEAD;
extern const Box DOUBLE;
extern const Box SIMPLE;
extern const Box SIMPLE_HEAVY;
extern const Box MINIMAL;
// Horizontal lines only: no vertical edges and no column dividers, so text
// copied from the terminal carries no border characters at its sides.
extern const Box HORIZONTALS;
}  // namespace boxes

}  // namespace console
