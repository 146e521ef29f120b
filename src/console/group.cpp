#include "console/group.hpp"

namespace console {

Lines Group::render(const RenderOptions& options) const {
  Lines out;
  for (const auto& item : items_) {
    if (options.lines_full(out.size())) break;
    Lines lines = item->render(options.with_height(std::nullopt).after_lines(out.size()));
    out.insert(out.end(), std::make_move_iterator(lines.begin()),
               std::make_move_iterator(lines.end()));
  }
  return out;
}

Measurement Group::measure(const RenderOptions& options) const {
  Measurement m;
  for (const auto& item : items_) {
    Measurement one = item->measure(options);
    m.minimum = std::max(m.minimum, one.minimum);
    m.maximum = std::max(m.maximum, one.maximum);
  }
  return m;
}

}  // namespace console
