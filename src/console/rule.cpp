#include "console/rule.hpp"

#include <algorithm>

#include "console/cells.hpp"
#include "console/markup.hpp"

namespace console {
namespace {

// `count` cells of the rule's characters (a wide character counts as two).
std::string fill(const std::string& characters, int count) {
  std::string out;
  int unit = std::max(1, cell_len(characters));
  for (int used = 0; used + unit <= count; used += unit) out += characters;
  int rest = count - cell_len(out);
  out += std::string(static_cast<std::size_t>(std::max(0, rest)), ' ');
  return out;
}

}  // namespace

Rule::Rule(std::string_view title_markup, RuleOptions options)
    : title_(render_markup(title_markup)), options_(std::move(options)) {}

Lines Rule::render(const RenderOptions& options) const {
  int width = options.max_width;
  Line line;
  if (!title_ || title_->empty() || width < 6) {
    line.push_back({fill(options_.characters, width), options_.style});
    return {line};
  }
  Text title = title_->split_lines().front();
  int room = width - 4;  // a line piece and a blank on each side at least
  Line label = wrap_line(title, room, Overflow::ellipsis, true).front().to_line();
  int label_width = line_width(label);
  Style plain;
  if (options_.align == Justify::left) {
    line = label;
    line.push_back({" ", plain});
    line.push_back({fill(options_.characters, width - label_width - 1), options_.style});
  } else if (options_.align == Justify::right) {
    line.push_back({fill(options_.characters, width - label_width - 1), options_.style});
    line.push_back({" ", plain});
    line.insert(line.end(), label.begin(), label.end());
  } else {
    int rest = width - label_width - 2;
    line.push_back({fill(options_.characters, rest / 2), options_.style});
    line.push_back({" ", plain});
    line.insert(line.end(), label.begin(), label.end());
    line.push_back({" ", plain});
    line.push_back({fill(options_.characters, rest - rest / 2), options_.style});
  }
  return {line};
}

}  // namespace console
