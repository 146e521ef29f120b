// Printing what commands return, in the view chosen for the command:
// "json" (indented JSON), "plain" (the text form), "md" (Markdown) or the
// default rich view (YAML in a highlighted block for one result; a sorted,
// paged console table for a list). Sensitive fields are masked first in
// every view.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "console/console.hpp"
#include "rovid_uve/cli/command/command.hpp"

namespace rovid_uve::cli {

// The shared console of result and list output: standard output, the
// renderer's defaults.
console::Console& output_console();

// One result. `title` heads the rich view ("Result:") unless a non-empty
// `panel_title` is given, which frames it in a titled panel instead.
void output_result(const Context* ctx, const base::Json& result, std::string_view title = "Result",
                   const std::optional<std::string>& panel_title = std::nullopt);

// One column of a list: the row key, its heading, the cells' console style
// and an optional fixed width.
struct ColumnSpec {
  std::string key;
  std::string header;
  std::string style;
  std::optional<int> width;
};

// Picks one row of a list interactively; nothing when cancelled or when no
// picker can be shown.
using FuzzyPicker = std::function<std::optional<base::Json>(const base::Json& rows, const std::vector<ColumnSpec>& columns,
                                                            std::string_view title)>;
// Installs the picker the rich list view offers on a terminal (none: no picker).
void set_fuzzy_picker(FuzzyPicker picker);

struct ListOptions {
  // Item to row; by default the item itself (a non-object becomes {"value": item}).
  std::function<base::Json(const base::Json&)> transform;
  bool skip_picker = false;
  // Forces paging of the rich table on or off; unset lets its length decide.
  std::optional<bool> use_pager;
};

// A list of items in the command's view. `items` is a JSON array.
void output_list(const Context* ctx, const base::Json& items, std::string_view title,
                 const std::vector<ColumnSpec>& columns, const ListOptions& options = {});

// The item's values under `keys`, in that order, each as text: "N/A" for a
// missing or null value.
base::Json coerce_to_row(const base::Json& item, const std::vector<std::string>& keys);

namespace views_detail {
std::string format_yaml_text(const base::Json& payload);
std::string text_form(const base::Json& value);
// The rows sorted by their lower-cased "name" (stable) when the first row has one.
base::Json sort_rows(const base::Json& rows);
// The "zid ... get" (or palette) command the tip after a pick names.
std::optional<std::string> resource_tip_command(std::string_view title, const Context* ctx);
}  // namespace views_detail

}  // namespace rovid_uve::cli

namespace rovid_uve::cli {

// Reads a resource's full details by id (a client's get-by-id).
using GetById = std::function<base::Json(const std::string& id)>;

// The full resource from `get_by_id` (under a "Fetching <type> details…"
// spinner), or `resource` itself when it has no id or the fetch fails.
// `resource` is a mapping whose "id" names it.
base::Json fetch_resource_for_export(const Context* ctx, const base::Json& resource, std::string_view resource_type,
                                     const GetById& get_by_id, console::Console* console_override = nullptr);

// Writes the full resource (else, after a warning, the one at hand) to
// `export_path` as JSON or YAML by its extension, then prints the success
// line. CommandError when the second write fails too.
void handle_resource_export(const Context* ctx, const base::Json& resource, const std::filesystem::path& export_path,
                            std::string_view resource_type, const GetById& get_by_id,
                            console::Console* console_override = nullptr);

}  // namespace rovid_uve::cli
