#include "rovid_uve/cli/core/views.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "base/yaml.hpp"
#include "console/group.hpp"
#include "console/markdown.hpp"
#include "console/syntax.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/constants.hpp"
#include "rovid_uve/cli/context.hpp"
#include "rovid_uve/cli/core/output.hpp"
#include "rovid_uve/cli/detail/stdout_console.hpp"
#include "rovid_uve/cli/hints.hpp"
#include "rovid_uve/cli/masking.hpp"
#include "rovid_uve/cli/pager.hpp"
#include "rovid_uve/cli/rich_helpers.hpp"
#include "rovid_uve/rich_components.hpp"

namespace rovid_uve::cli {

namespace {

using base::Json;

FuzzyPicker& picker_slot() {
  static FuzzyPicker picker;
  return picker;
}

std::string dump_json(const Json& value) {
  base::DumpOptions options;
  options.indent = 2;
  return base::dumps(value, options);
}

std::ostream& out_stream(const Context* ctx) {
  if (ctx && ctx->io_ptr()) return ctx->io().out();
  static thread_local std::shared_ptr<console::IOStreams> held;
  held = console::process_io();
  return held->out();
}

std::string cell_text(const Json& row, const std::string& key) {
  if (!row.is_object()) return "N/A";
  const auto it = row.find(key);
  return it == row.end() ? "N/A" : views_detail::text_form(*it);
}

ZIDTable create_table(const std::vector<ColumnSpec>& columns, std::string_view title) {
  console::TableOptions options;
  options.title = console::Text(std::string(title));
  options.expand = true;
  ZIDTable table(options);
  for (const ColumnSpec& c : columns) {
    console::Column column;
    column.header = console::Text(c.header);
    column.style = console::Style::parse(c.style);
    column.width = c.width;
    table.add_column(std::move(column));
  }
  return table;
}

void add_row(ZIDTable& table, const Json& row, const std::vector<ColumnSpec>& columns) {
  std::vector<console::Content> cells;
  for (const ColumnSpec& c : columns) cells.emplace_back(console::Text(cell_text(row, c.key)));
  table.add_row(std::move(cells));
}

bool output_is_terminal() { return output_console().is_terminal() && is_tty(1); }

void rich_list(const Context* ctx, const Json& rows_in, std::string_view title, const std::vector<ColumnSpec>& columns,
               const ListOptions& options) {
  const Json rows = views_detail::sort_rows(rows_in);
  console::Console& console = output_console();
  if (!options.skip_picker && picker_slot() && output_is_terminal()) {
    std::optional<Json> picked;
    try {
      picked = picker_slot()(rows, columns, title);
    } catch (const std::exception& e) {
      base::logging::get_logger("rovid_uve.cli.core.output")
          .debug("Fuzzy picker failed; falling back to table output: %s", std::string(e.what()));
      picked.reset();
    }
    if (picked) {
      ZIDTable table = create_table(columns, title);
      add_row(table, *picked, columns);
      console.print(table);
      const auto tip = views_detail::resource_tip_command(title, ctx);
      if (tip && !tip->empty()) console.print(markup_text("\n[dim]Tip: use `" + *tip + " <ID>` for details[/dim]"));
      return;
    }
  }
  ZIDTable table = create_table(columns, title);
  for (const Json& row : rows) add_row(table, row, columns);
  console::Group group({console::Content(std::move(table)),
                        console::Content(markup_text("\n[dim]Total " + std::to_string(rows.size()) + " items[/dim]"))});
  const bool page = options.use_pager ? *options.use_pager
                                      : should_page_output(static_cast<int>(rows.size()), output_is_terminal());
  if (page && page_with_system_pager(render_ansi(group))) return;
  console.print(group);
}

}  // namespace

console::Console& output_console() {
  static detail::StdoutConsole holder;
  return holder.get();
}

void set_fuzzy_picker(FuzzyPicker picker) { picker_slot() = std::move(picker); }

namespace views_detail {

std::string text_form(const Json& value) { return base::py_str(value); }

std::string format_yaml_text(const Json& payload) {
  base::YamlDumpOptions options;
  options.literal_texts = true;
  options.literal_min_length = LITERAL_STRING_THRESHOLD;
  std::string text;
  try {
    text = base::yaml_dumps(payload, options);
  } catch (const std::exception&) {
    return text_form(payload);
  }
  auto rstrip = [](std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  };
  rstrip(text);
  const auto nl = text.rfind('\n');
  if (text.substr(nl == std::string::npos ? 0 : nl + 1) == "...") {
    text.erase(nl == std::string::npos ? 0 : nl);
    rstrip(text);
  }
  return text;
}

Json sort_rows(const Json& rows) {
  if (!TABLE_SORT_ENABLED || !rows.is_array() || rows.empty() || !rows[0].is_object() || !rows[0].contains("name")) {
    return rows;
  }
  std::vector<std::pair<std::string, const Json*>> keyed;
  keyed.reserve(rows.size());
  for (const Json& row : rows) {
    std::string key;
    if (row.is_object()) {
      const auto it = row.find("name");
      key = it == row.end() ? "" : base::ascii::lower(text_form(*it));
    }
    keyed.emplace_back(std::move(key), &row);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::array();
  for (const auto& [key, row] : keyed) out.push_back(*row);
  return out;
}

std::optional<std::string> resource_tip_command(std::string_view title, const Context* ctx) {
  const std::string low = base::ascii::lower(title);
  struct Entry {
    const char* keyword;
    const char* cli;
    std::optional<std::string> slash;
  };
  const Entry entries[] = {{"agent", "agents get", "agents"},
                           {"tool", "tools get", std::nullopt},
                           {"mcp", "mcps get", std::nullopt},
                           {"model", "models list", std::nullopt}};
  for (const Entry& e : entries) {
    if (low.find(e.keyword) != std::string::npos) return command_hint(e.cli, e.slash, ctx);
  }
  return command_hint("agents get", "agents", ctx);
}

}  // namespace views_detail

void output_result(const Context* ctx, const Json& result, std::string_view title,
                   const std::optional<std::string>& panel_title) {
  const std::string view = get_view(ctx);
  const Json data = mask_payload(result);
  if (view == "json") {
    out_stream(ctx) << dump_json(data) << '\n' << std::flush;
    return;
  }
  if (view == "plain") {
    out_stream(ctx) << views_detail::text_form(data) << '\n' << std::flush;
    return;
  }
  console::Console& console = output_console();
  if (view == "md") {
    console.print(console::Markdown(views_detail::text_form(data)));
    return;
  }
  std::string yaml = views_detail::format_yaml_text(data);
  if (yaml.empty()) yaml = "# No data";
  console::Content body{console::Text(yaml)};
  try {
    body = console::Content(console::Syntax(yaml, "yaml"));
  } catch (const std::exception&) {
  }
  if (panel_title && !panel_title->empty()) {
    console::PanelOptions options;
    options.title = console::Text(*panel_title);
    console.print(ZIDPanel(body, options));
    return;
  }
  console.print(markup_text("[" + std::string(ACCENT_STYLE) + "]" + std::string(title) + ":[/]"));
  console.print(*body);
}

Json coerce_to_row(const Json& item, const std::vector<std::string>& keys) {
  Json row = Json::object();
  for (const std::string& key : keys) {
    if (row.contains(key)) continue;
    const Json* value = nullptr;
    if (item.is_object()) {
      const auto it = item.find(key);
      if (it != item.end()) value = &*it;
    }
    row[key] = (!value || value->is_null()) ? std::string("N/A") : views_detail::text_form(*value);
  }
  return row;
}

void output_list(const Context* ctx, const Json& items, std::string_view title, const std::vector<ColumnSpec>& columns,
                 const ListOptions& options) {
  const std::string view = get_view(ctx);
  Json rows = Json::array();
  if (items.is_array()) {
    for (const Json& item : items) {
      if (options.transform) {
        rows.push_back(options.transform(item));
      } else if (item.is_object()) {
        rows.push_back(item);
      } else {
        Json row = Json::object();
        row["value"] = item;
        rows.push_back(std::move(row));
      }
    }
  }
  rows = mask_rows(rows);
  const std::string empty_line = "No " + base::ascii::lower(title) + " found.";
  if (view == "json") {
    out_stream(ctx) << dump_json(rows) << '\n' << std::flush;
    return;
  }
  if (view == "plain" || view == "md") {
    std::ostream& out = out_stream(ctx);
    if (rows.empty()) {
      out << empty_line << '\n' << std::flush;
      return;
    }
    if (view == "md") {
      std::string header = "| ", sep = "| ";
      for (std::size_t i = 0; i < columns.size(); ++i) {
        header += (i ? " | " : "") + columns[i].header;
        sep += i ? " | ---" : "---";
      }
      out << header << " |\n" << sep << " |\n";
    }
    for (const Json& row : rows) {
      std::string line = view == "md" ? "| " : "";
      for (std::size_t i = 0; i < columns.size(); ++i) line += (i ? " | " : "") + cell_text(row, columns[i].key);
      if (view == "md") line += " |";
      out << line << '\n';
    }
    out << std::flush;
    return;
  }
  if (rows.empty()) {
    output_console().print(markup_text("[" + std::string(WARNING_STYLE) + "]" + empty_line + "[/]"));
    return;
  }
  rich_list(ctx, rows, title, columns, options);
}

}  // namespace rovid_uve::cli

#include "rovid_uve/cli/core/rendering.hpp"
#include "rovid_uve/cli/display.hpp"
#include "rovid_uve/cli/io.hpp"

namespace rovid_uve::cli {

namespace {

std::string capitalised(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    char& c = out[i];
    if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string id_of(const base::Json& resource) {
  if (!resource.is_object()) return {};
  const auto it = resource.find("id");
  if (it == resource.end()) return {};
  std::string id = views_detail::text_form(*it);
  constexpr std::string_view ws = " \t\n\r\f\v";
  const auto b = id.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return id.substr(b, id.find_last_not_of(ws) - b + 1);
}

}  // namespace

base::Json fetch_resource_for_export(const Context* ctx, const base::Json& resource, std::string_view resource_type,
                                     const GetById& get_by_id, console::Console* console_override) {
  console::Console& console = console_override ? *console_override : output_console();
  const std::string id = id_of(resource);
  if (id.empty()) return resource;
  try {
    SpinnerGuard spinner(ctx, "[bold blue]Fetching " + std::string(resource_type) + " details\xE2\x80\xA6[/bold blue]",
                         &console);
    return get_by_id(id);
  } catch (const std::exception&) {
    return resource;
  }
}

void handle_resource_export(const Context* ctx, const base::Json& resource, const std::filesystem::path& export_path,
                            std::string_view resource_type, const GetById& get_by_id,
                            console::Console* console_override) {
  console::Console& console = console_override ? *console_override : output_console();
  const std::string format = detect_export_format(export_path);
  const base::Json full = fetch_resource_for_export(ctx, resource, capitalised(resource_type), get_by_id, &console);
  try {
    SpinnerGuard spinner(ctx, "[bold blue]Exporting " + std::string(resource_type) + "\xE2\x80\xA6[/bold blue]",
                         &console);
    export_resource_to_file_with_validation(full, export_path, format);
  } catch (const std::exception&) {
    handle_rich_output(ctx, markup_text("[" + std::string(WARNING_STYLE) +
                                        "]\xE2\x9A\xA0\xEF\xB8\x8F  Failed to fetch full details, using available data[/]"));
    export_resource_to_file_with_validation(resource, export_path, format);
  }
  print_markup("[" + std::string(SUCCESS_STYLE) + "]\xE2\x9C\x85 " + capitalised(resource_type) +
                   " exported to: " + export_path.string() + " (format: " + format + ")[/]",
               &console);
}

}  // namespace rovid_uve::cli
