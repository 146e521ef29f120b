// Tables and grids: columns with widths, limits, justification, wrapping and
// overflow; header, edge and row-separator switches; alternating row styles.
#pragma once

#include <optional>
#include <vector>

#include "console/box.hpp"
#include "console/panel.hpp"
#include "console/renderable.hpp"
#include "console/text.hpp"

namespace console {

struct Column {
  Text header;
  std::optional<Style> header_style;
  Style style;                          // under every cell of the column
  Justify justify = Justify::left;
  VerticalAlign vertical = VerticalAlign::top;
  Overflow overflow = Overflow::ellipsis;
  std::optional<int> width;             // fixed content width
  std::optional<int> min_width;
  std::optional<int> max_width;
  bool no_wrap = false;
};

// Options left unset take the table's defaults; presets fill in only those.
struct TableOptions {
  std::optional<Text> title;
  std::optional<Text> caption;
  std::optional<const Box*> box;        // default HEAVY_HEAD; nullptr: no borders
  std::optional<Padding> padding;       // default (0, 1)
  std::optional<bool> collapse_padding; // default false
  std::optional<bool> pad_edge;         // default true
  std::optional<bool> expand;           // default false
  std::optional<bool> show_header;      // default true
  std::optional<bool> show_edge;        // default true
  std::optional<bool> show_lines;       // default false: no rules between rows
  std::optional<std::vector<Style>> row_styles;  // applied to rows in turn
  std::optional<Style> style;
  std::optional<Style> header_style;    // default bold
  std::optional<Style> border_style;
  std::optional<Style> title_style;     // default italic
  std::optional<Style> caption_style;   // default dim italic
  std::optional<int> width;
  std::optional<int> min_width;
};

struct RowOptions {
  std::optional<Style> style;  // laid over the table's row style
  bool end_section = false;    // a rule below this row
};

struct Row {
  std::vector<Content> cells;
  RowOptions options;
};

struct GridOptions {
  bool expand = true;
  Padding padding = Padding(0, 1);
  bool collapse_padding = true;
};

class Table : public Renderable {
 public:
  explicit Table(TableOptions options = {}) : options_(std::move(options)) {}

  // A borderless table without header or frame that only lays out columns.
  static Table grid(GridOptions options = {});

  Table& add_column(Column column);
  // The header given as markup.
  Table& add_column(std::string_view header_markup, Column column = {});
  // Missing cells are empty; extra cells are a ValueError.
  Table& add_row(std::vector<Content> cells, RowOptions options = {});
  Table& add_section();

  const std::vector<Column>& columns() const { return columns_; }
  const std::vector<Row>& rows() const { return rows_; }
  const TableOptions& options() const { return options_; }
  std::size_t row_count() const { return rows_.size(); }

  Lines render(const RenderOptions& options) const override;
  Measurement measure(const RenderOptions& options) const override;

 protected:
  TableOptions& mutable_options() { return options_; }

 private:
  struct Pass;
  Line border_rule(const Pass& pass, const BoxRow& row) const;
  // Where a row stands among the header and body rows: the first and last
  // lose their outer vertical padding without pad_edge.
  struct RowPlace {
    bool header = false, first = false, last = false;
  };
  Lines render_cell(const Pass& pass, std::size_t column, const Renderable& cell,
                    const Style& base, RowPlace place) const;
  void render_row(const Pass& pass, const std::vector<const Renderable*>& cells,
                  const BoxRow& chars, const Style& row_style, RowPlace place, Lines& out) const;
  void render_caption(const Pass& pass, const std::optional<Text>& text, const Style& style,
                      Lines& out) const;
  std::vector<int> column_widths(const RenderOptions& options) const;
  std::vector<Measurement> column_measures(const RenderOptions& options) const;
  std::pair<int, int> cell_padding(std::size_t column) const;
  int extra_width() const;

  TableOptions options_;
  std::vector<Column> columns_;
  std::vector<Row> rows_;
};

}  // namespace console
