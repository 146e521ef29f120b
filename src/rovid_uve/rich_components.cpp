#include "rovid_uve/rich_components.hpp"

namespace rovid_uve {

using console::Column;
using console::Style;
using console::Text;

console::PanelOptions ZIDPanel::with_defaults(console::PanelOptions options) {
  if (!options.box) options.box = &console::boxes::HORIZONTALS;
  if (!options.padding) options.padding = console::Padding(0, 1);
  return options;
}

ZIDPanel::ZIDPanel(console::Content content, console::PanelOptions options)
    : console::Panel(std::move(content), with_defaults(std::move(options))) {}

console::TableOptions ZIDTable::with_defaults(console::TableOptions options) {
  if (!options.box) options.box = &console::boxes::HORIZONTALS;
  if (!options.show_edge) options.show_edge = false;
  if (!options.pad_edge) options.pad_edge = false;
  return options;
}

ZIDTable::ZIDTable(console::TableOptions options)
    : console::Table(with_defaults(std::move(options))) {}

ZIDGrid::ZIDGrid(ZIDGridOptions options) : console::Table(console::Table::grid(options)) {}

console::TableOptions RemoteRunsTable::with_run_defaults(console::TableOptions options) {
  if (!options.row_styles) options.row_styles = std::vector<Style>{Style::parse("dim"), Style::parse("none")};
  if (!options.show_header) options.show_header = true;
  return options;
}

RemoteRunsTable::RemoteRunsTable(console::TableOptions options)
    : ZIDTable(with_run_defaults(std::move(options))) {
  struct Spec {
    std::string_view header, style;
    int width;
    bool no_wrap;
  };
  static constexpr Spec kColumns[] = {
      {"", "none", 2, true},
      {"Run UUID", "cyan", 36, true},
      {"Type", "yellow", 8, true},
      {"Status", "magenta", 12, true},
      {"Started (UTC)", "dim", 20, true},
      {"Completed (UTC)", "dim", 20, true},
      {"Duration", "green", 10, true},
      {"Input Preview", "white", 40, false},
  };
  for (const auto& spec : kColumns) {
    Column column;
    column.header = Text(std::string(spec.header));
    column.style = Style::parse(spec.style);
    column.width = spec.width;
    column.no_wrap = spec.no_wrap;
    column.overflow = console::Overflow::ellipsis;
    add_column(std::move(column));
  }
}

void RemoteRunsTable::add_run_row(std::string_view run_uuid, std::string_view run_type,
                                  std::string_view status, std::string_view started,
                                  std::string_view completed, std::string_view duration,
                                  std::string_view preview, RunRowOptions options) {
  static const Style kGutterStyle = Style::parse("bold bright_cyan");
  static const Style kSelectedRow = Style::parse("reverse");
  console::RowOptions row;
  Text gutter = options.selected ? Text("\u203A ", kGutterStyle) : Text("  ");
  if (options.selected) row.style = kSelectedRow;
  auto cell = [](std::string_view value) { return console::Content(Text(std::string(value))); };
  add_row({gutter, cell(run_uuid), cell(run_type), cell(status), cell(started), cell(completed),
           cell(duration), cell(preview)},
          std::move(row));
}

}  // namespace rovid_uve
