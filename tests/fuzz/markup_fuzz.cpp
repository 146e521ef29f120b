// Console markup and style strings over arbitrary text. The input's first
// line is read as a style string, the rest as markup and as a value to
// escape.
//
// Promises checked:
//   - a style string parses or fails with StyleSyntaxError; try_parse
//     agrees; a parsed style's normal text form parses back to the same
//     style, and its terminal codes can be written for every colour system;
//   - markup renders or fails with MarkupError; every span of the rendered
//     text lies within its characters;
//   - an escaped value shows as it is: alone, before a tag, before more
//     text, and between tags;
//   - a value escaped inside a tag of a parsed style shows as it is, styled
//     by that style.
#include <string>

#include "console/markup.hpp"
#include "console/style.hpp"
#include "console/text.hpp"
#include "fuzz_support.hpp"

namespace {

void check_style(std::string_view text) {
  std::optional<console::Style> style;
  try {
    style = console::Style::parse(text);
  } catch (const console::StyleSyntaxError&) {
  } catch (const std::exception& e) {
    fuzz::fail(std::string("Style::parse raised ") + typeid(e).name(), e.what());
  }
  FUZZ_CHECK(console::Style::try_parse(text) == style, std::string(text));
  if (!style) return;
  const std::string normal = style->to_string();
  std::optional<console::Style> again;
  FUZZ_CHECK(fuzz::accepts([&] { again = console::Style::parse(normal); }) && again == style,
             std::string(text) + " -> " + normal);
  for (auto system : {console::ColorSystem::none, console::ColorSystem::standard, console::ColorSystem::eight_bit,
                      console::ColorSystem::truecolor}) {
    style->sgr(system);
  }
}

void check_spans(const console::Text& text, std::string_view markup) {
  for (const auto& span : text.spans()) {
    FUZZ_CHECK(span.start < span.end && span.end <= text.plain().size(), std::string(markup));
  }
}

std::string plain_of(const std::string& markup) {
  std::string plain;
  if (!fuzz::accepts([&] { plain = console::render_markup(markup).plain(); }))
    fuzz::fail("escaped markup does not render", markup);
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const std::size_t newline = input.find('\n');
  const std::string_view style_text = input.substr(0, newline);
  const std::string_view value = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  check_style(style_text);

  console::Text rendered;
  if (fuzz::accepts([&] { rendered = console::render_markup(input); })) check_spans(rendered, input);

  const std::string escaped = console::escape(value);
  FUZZ_CHECK(plain_of(escaped) == value, escaped);
  FUZZ_CHECK(plain_of(escaped + "[bold]x[/bold]") == std::string(value) + "x", escaped);
  FUZZ_CHECK(plain_of(escaped + "x\\") == std::string(value) + "x\\", escaped);
  FUZZ_CHECK(plain_of("[bold]" + escaped + "[/]x") == std::string(value) + "x", escaped);

  if (const auto style = console::Style::try_parse(style_text); style && !style->is_null()) {
    const std::string tagged = "[" + style->to_string() + "]" + escaped + "[/]";
    console::Text text;
    FUZZ_CHECK(fuzz::accepts([&] { text = console::render_markup(tagged); }), tagged);
    FUZZ_CHECK(text.plain() == value, tagged);
    check_spans(text, tagged);
    if (!value.empty()) {
      FUZZ_CHECK(!text.spans().empty() && text.spans().back().style == *style && text.spans().back().start == 0 &&
                     text.spans().back().end == value.size(),
                 tagged);
    }
  }
  return 0;
}
