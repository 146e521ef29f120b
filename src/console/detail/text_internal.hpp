// Helpers the console's renderables share for texts set into a border or
// a rule.
#pragma once

#include "console/text.hpp"

namespace console::detail {

// A text on one line: line feeds show as blanks, styles stay where they were.
Text single_line(const Text& text);

}  // namespace console::detail
