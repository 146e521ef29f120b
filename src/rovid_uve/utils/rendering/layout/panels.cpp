#include "rovid_uve/utils/rendering/layout/panels.hpp"

#include "base/pytext.hpp"
#include "console/markdown.hpp"
#include "console/spinner.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/utils/rendering/formatting.hpp"
#include "rovid_uve/utils/rendering/layout/detail/panels_internal.hpp"

namespace rovid_uve {

namespace panels_detail {

console::RenderablePtr _spinner_renderable(const std::string& message) {
  // A spinner draws from the left edge of the width it is given, which is
  // where the placeholder belongs.
  return std::make_shared<console::Spinner>(
      "dots", console::SpinnerOptions{.text = console::Text(" " + message, "dim"),
                                      .style = console::Style::parse(INFO)});
}

std::string code_theme_for(const std::string& theme) { return theme == "dark" ? "monokai" : "github"; }

std::string title_with_mark(const std::string& title, const std::string& status) {
  const std::string mark = status == "finished" ? "\u2713" : "";
  return std::string(base::pytext::rstrip_view(title + "  " + mark));
}

std::string masked_text(std::string_view text) {
  try {
    return mask_secrets_in_string(text);
  } catch (const std::exception&) {
    return std::string(SECRET_MASK);
  }
}

}  // namespace panels_detail

namespace {

console::RenderablePtr markdown_body(const std::string& content, const std::string& theme) {
  return std::make_shared<console::Markdown>(panels_detail::masked_text(content),
                                             console::MarkdownOptions{.code_theme = panels_detail::code_theme_for(theme)});
}

ZIDPanel make_panel(console::Content body, const std::string& title, std::string_view border) {
  return ZIDPanel(std::move(body), {.title = console::Text(title), .border_style = console::Style::parse(border)});
}

}  // namespace

ZIDPanel create_main_panel(const std::string& content, const std::string& title, const std::string& theme) {
  console::Content body = base::pytext::is_blank(content) ? panels_detail::_spinner_renderable()
                                                          : markdown_body(content, theme);
  return make_panel(std::move(body), title, SUCCESS);
}

ZIDPanel create_tool_panel(const std::string& title, const std::string& content, const std::string& status,
                           const std::string& theme, bool is_delegation, const ToolPanelOptions& options) {
  console::RenderablePtr body;
  if (!content.empty()) {
    body = markdown_body(content, theme);
  } else if (status == "running") {
    const bool has_message = options.spinner_message && !options.spinner_message->empty();
    body = panels_detail::_spinner_renderable(has_message ? *options.spinner_message : title + " running...");
  } else {
    body = std::make_shared<console::Text>("No output yet.", "dim");
  }
  return make_panel(std::move(body), panels_detail::title_with_mark(title, status), is_delegation ? WARNING : PRIMARY);
}

ZIDPanel create_context_panel(const std::string& title, const std::string& content, const std::string& status,
                              const std::string& theme, bool is_delegation) {
  return make_panel(markdown_body(content, theme), panels_detail::title_with_mark(title, status),
                    is_delegation ? WARNING : INFO);
}

ZIDPanel create_final_panel(const std::string& content, const std::string& title, const std::string& theme) {
  return ZIDPanel(markdown_body(content, theme), {.title = console::Text(title),
                                                   .padding = console::Padding(0, 1),
                                                   .border_style = console::Style::parse(SUCCESS)});
}

}  // namespace rovid_uve
