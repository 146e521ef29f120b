#include "console/rule.hpp"

#include <algorithm>

#include "console/cells.hpp"
#include "console/detail/text_internal.hpp"
#include "console/markup.hpp"

namespace console {
namespace {

// The rule's characters repeated to exactly `count` cells: the pattern is
// cut where the width ends (a wide character cut in half becomes a blank).
std::string fill(const std::string& characters, int count) {
  if (count <= 0) return {};
  int unit = std::max(1, cell_len(characters));
  std::string out;
  for (int used = 0; used < count; used += unit) out += characters;
  out = crop(out, count);
  out.append(static_cast<std::size_t>(std::max(0, count - cell_len(out))), ' ');
  return out;
}

}  // namespace

Rule::Rule(std::string_view title_markup, RuleOptions options)
    : title_(render_markup(title_markup)), options_(std::move(options)) {}

Lines Rule::render(const RenderOptions& options) const {
  const int width = options.max_width;
  const Style& style = options_.style;
  Line line;
  int required = options_.align == Justify::center || options_.align == Justify::default_justify ? 4 : 2;
  if (!title_ || title_->empty() || width - required <= 0) {
    line.push_back({fill(options_.characters, width), style});
    return {line};
  }
  // The title on one line, cut with an ellipsis to leave a line piece and
  // a blank on each side (on its one side when aligned left or right).
  Line label =
      wrap_line(detail::single_line(*title_).expand_tabs(), width - required, Overflow::ellipsis, true).front().to_line();
  const int label_width = line_width(label);
  if (options_.align == Justify::left) {
    line = label;
    line.push_back({" ", Style()});
    line.push_back({fill(options_.characters, width - label_width - 1), style});
  } else if (options_.align == Justify::right) {
    line.push_back({fill(options_.characters, width - label_width - 1), style});
    line.push_back({" ", Style()});
    line.insert(line.end(), label.begin(), label.end());
  } else {
    // Centred: the left piece one cell short of half what is left, the
    // right piece the rest; the blanks beside the title in the rule's style.
    int side = (width - label_width) / 2;
    int left = std::max(0, side - 1);
    int right = std::max(0, width - left - label_width - 2);
    line.push_back({fill(options_.characters, left) + " ", style});
    line.insert(line.end(), label.begin(), label.end());
    line.push_back({" " + fill(options_.characters, right), style});
  }
  return {line};
}

}  // namespace console
