// The branded console presets: copy-friendly panels and tables (horizontal
// rules only, never vertical lines, so text selected in the terminal carries
// no border characters at its sides), a borderless layout grid, and the run
// list of the palette's runs command.
//
// The panel and table presets take every option of the console's panel and
// table; an option the caller sets (even to none or false) is kept, and only
// unset ones get the preset's default.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/panel.hpp"
#include "console/table.hpp"

namespace rovid_uve {

// Defaults: box HORIZONTALS, padding (0, 1).
class ZIDPanel : public console::Panel {
 public:
  explicit ZIDPanel(console::Content content, console::PanelOptions options = {});
  static console::PanelOptions with_defaults(console::PanelOptions options);
};

// Defaults: box HORIZONTALS, show_edge false, pad_edge false.
class ZIDTable : public console::Table {
 public:
  explicit ZIDTable(console::TableOptions options = {});
  static console::TableOptions with_defaults(console::TableOptions options);
};

// The only three settings a grid takes (expand, default true; padding,
// default (0, 1); collapse_padding, default true); it never shows a header,
// a frame or borders.
using ZIDGridOptions = console::GridOptions;

class ZIDGrid : public console::Table {
 public:
  explicit ZIDGrid(ZIDGridOptions options = {});
};

struct RunRowOptions {
  bool selected = false;
};

// Eight fixed columns: the selection gutter, "Run UUID", "Type", "Status",
// "Started (UTC)", "Completed (UTC)", "Duration", "Input Preview".
// Defaults: rows alternate between dim and no style, header shown, then the
// defaults of ZIDTable.
class RemoteRunsTable : public ZIDTable {
 public:
  explicit RemoteRunsTable(console::TableOptions options = {});

  // Appends one row; the values are shown as they are (never read as markup).
  void add_run_row(std::string_view run_uuid, std::string_view run_type, std::string_view status,
                   std::string_view started, std::string_view completed,
                   std::string_view duration, std::string_view preview,
                   RunRowOptions options = {});

 private:
  static console::TableOptions with_run_defaults(console::TableOptions options);
};

// The module's exported names, in order.
inline constexpr auto kRichComponentsAll = std::to_array<std::string_view>({
    "ZIDPanel", "ZIDTable", "ZIDGrid", "RemoteRunsTable"});

}  // namespace rovid_uve
