// A horizontal rule across the width, with an optional title set into it.
#pragma once

#include <optional>
#include <string>

#include "console/renderable.hpp"
#include "console/text.hpp"

namespace console {

struct RuleOptions {
  std::string characters = "─";
  Style style = Style::parse("bright_green");  // style of the line
  Justify align = Justify::center;  // where the title sits
};

class Rule : public Renderable {
 public:
  explicit Rule(std::optional<Text> title = std::nullopt, RuleOptions options = {})
      : title_(std::move(title)), options_(std::move(options)) {}
  // The title given as markup.
  explicit Rule(std::string_view title_markup, RuleOptions options = {});

  Lines render(const RenderOptions& options) const override;

 private:
  std::optional<Text> title_;
  RuleOptions options_;
};

}  // namespace console
