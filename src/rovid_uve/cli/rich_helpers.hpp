// Console messages written in markup, with a safe fallback: a message whose
// markup does not parse is shown as it is, brackets included.
#pragma once

#include <string_view>

#include "console/console.hpp"
#include "console/text.hpp"

namespace rovid_uve::cli {

// The styled text of `message`; its plain text when the markup is rejected.
console::Text markup_text(std::string_view message, const console::Style& style = {},
                          const console::TextOptions& options = {});

// Prints markup_text(message) on `console` (a new console on the process's
// standard output when null), ending the line.
void print_markup(std::string_view message, console::Console* console = nullptr,
                  const console::Style& style = {}, const console::TextOptions& options = {});

}  // namespace rovid_uve::cli
