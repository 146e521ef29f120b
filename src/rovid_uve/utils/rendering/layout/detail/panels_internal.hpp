// Pieces of the panel makers.
#pragma once

#include <string>
#include <string_view>

#include "console/renderable.hpp"

namespace rovid_uve::panels_detail {

// A "dots" spinner in the INFO colour labelled " <message>" in "dim", at
// the left edge.
console::RenderablePtr _spinner_renderable(const std::string& message = "Processing...");

// "monokai" for the "dark" theme, "github" for any other.
std::string code_theme_for(const std::string& theme);

// The title, two blanks and "✓" when finished, trailing white space dropped.
std::string title_with_mark(const std::string& title, const std::string& status);

// Text from an agent or the server as a view may show it: every
// credential shape masked (see mask_secrets_in_string); text that cannot be
// searched (not UTF-8) is shown as the mask alone.
std::string masked_text(std::string_view text);

}  // namespace rovid_uve::panels_detail
