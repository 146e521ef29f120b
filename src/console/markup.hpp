// Inline markup: "[bold red]text[/bold red]" or "[bold]text[/]" opens and
// closes a style; tags nest. Only brackets that look like a tag (an opening
// bracket, then a letter, "#", "/" or "@", then no other opening bracket
// up to the closing one) are tags; a backslash before one makes it literal.
#pragma once

#include <string>
#include <string_view>

#include "base/errors.hpp"
#include "console/text.hpp"

namespace console {

class MarkupError : public base::ValueError {
 public:
  using base::ValueError::ValueError;
  std::string_view type_name() const noexcept override { return "MarkupError"; }
};

// Parses markup into a styled text. A closing tag that matches no open tag
// is a MarkupError naming it and its position; tags still open at the end
// close there. A tag whose words are no valid style styles nothing.
Text render_markup(std::string_view markup, Style base = {});

// Escapes a value so that it shows as it is, rendered on its own or put
// into markup between tags. Brackets that would open a tag get a backslash
// (and backslashes before them are doubled); backslashes at the end are
// doubled and followed by an empty "[none][/]" pair.
std::string escape(std::string_view text);

}  // namespace console
