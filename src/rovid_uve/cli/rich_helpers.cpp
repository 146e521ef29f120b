#include "rovid_uve/cli/rich_helpers.hpp"

#include "console/markup.hpp"

namespace rovid_uve::cli {

console::Text markup_text(std::string_view message, const console::Style& style,
                          const console::TextOptions& options) {
  try {
    return console::Text::from_markup(message, style, options);
  } catch (const console::MarkupError&) {
    return console::Text(std::string(message), style, options);
  }
}

void print_markup(std::string_view message, console::Console* console, const console::Style& style,
                  const console::TextOptions& options) {
  const console::Text text = markup_text(message, style, options);
  if (console) {
    console->print(text);
    return;
  }
  console::Console fresh;
  fresh.print(text);
}

}  // namespace rovid_uve::cli
