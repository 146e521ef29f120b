#include "console/box.hpp"

#include <stdexcept>

#include "base/utf8.hpp"

namespace console {

Box::Box(std::string_view drawing) {
  std::size_t pos = 0;
  for (auto& row : rows_) {
    std::string* parts[4] = {&row.left, &row.horizontal, &row.divider, &row.right};
    for (auto* part : parts) *part = base::utf8::encode(base::utf8::decode(drawing, pos));
    if (pos < drawing.size() && drawing[pos] == '\n') ++pos;
  }
}

bool Box::has_vertical_edges() const { return mid().left != " " || mid().right != " "; }

namespace boxes {
const Box ASCII(
    "+--+\n"
    "| ||\n"
    "|-+|\n"
    "| ||\n"
    "|-+|\n"
    "|-+|\n"
    "| ||\n"
    "+--+\n");
const Box SQUARE(
    "┌─┬┐\n"
    "│ ││\n"
    "├─┼┤\n"
    "│ ││\n"
    "├─┼┤\n"
    "├─┼┤\n"
    "│ ││\n"
    "└─┴┘\n");
const Box ROUNDED(
    "╭─┬╮\n"
    "│ ││\n"
    "├─┼┤\n"
    "│ ││\n"
    "├─┼┤\n"
    "├─┼┤\n"
    "│ ││\n"
    "╰─┴╯\n");
const Box HEAVY(
    "┏━┳┓\n"
    "┃ ┃┃\n"
    "┣━╋┫\n"
    "┃ ┃┃\n"
    "┣━╋┫\n"
    "┣━╋┫\n"
    "┃ ┃┃\n"
    "┗━┻┛\n");
const Box HEAVY_HEAD(
    "┏━┳┓\n"
    "┃ ┃┃\n"
    "┡━╇┩\n"
    "│ ││\n"
    "├─┼┤\n"
    "├─┼┤\n"
    "│ ││\n"
    "└─┴┘\n");
const Box DOUBLE(
    "╔═╦╗\n"
    "║ ║║\n"
    "╠═╬╣\n"
    "║ ║║\n"
    "╠═╬╣\n"
    "╠═╬╣\n"
    "║ ║║\n"
    "╚═╩╝\n");
const Box SIMPLE(
    "    \n"
    "    \n"
    " ── \n"
    "    \n"
    "    \n"
    " ── \n"
    "    \n"
    "    \n");
const Box SIMPLE_HEAVY(
    "    \n"
    "    \n"
    " ━━ \n"
    "    \n"
    "    \n"
    " ━━ \n"
    "    \n"
    "    \n");
const Box MINIMAL(
    "  ╷ \n"
    "  │ \n"
    "╶─┼╴\n"
    "  │ \n"
    "╶─┼╴\n"
    "╶─┼╴\n"
    "  │ \n"
    "  ╵ \n");
const Box HORIZONTALS(
    " ── \n"
    "    \n"
    " ── \n"
    "    \n"
    " ── \n"
    " ── \n"
    "    \n"
    " ── \n");
}  // namespace boxes

}  // namespace console
