#include "rovid_uve/cli/display.hpp"

#include <string>

#include "base/pyrepr.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/cli/command/object.hpp"
#include "rovid_uve/cli/detail/stdout_console.hpp"
#include "rovid_uve/cli/hints.hpp"
#include "rovid_uve/cli/prompts.hpp"
#include "rovid_uve/cli/rich_helpers.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/icons.hpp"

namespace rovid_uve::cli {

namespace {

using base::Json;

std::string styled(std::string_view style, std::string_view text) {
  return "[" + std::string(style) + "]" + std::string(text) + "[/]";
}

bool is_empty_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return true;
    case Json::value_t::boolean: return !value.get<bool>();
    case Json::value_t::number_integer: return value.get<long long>() == 0;
    case Json::value_t::number_unsigned: return value.get<unsigned long long>() == 0;
    case Json::value_t::number_float: return value.get<double>() == 0.0;
    case Json::value_t::string: return value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return value.empty();
    default: return false;
  }
}

std::string_view type_name_of(const std::exception& e) {
  if (const auto* be = dynamic_cast<const base::Exception*>(&e)) return be->type_name();
  return "Exception";
}

void print_line(std::string_view markup) { display_console().print(markup_text(markup)); }

std::string trim(std::string_view text) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  const auto b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return std::string(text.substr(b, text.find_last_not_of(ws) - b + 1));
}

// The text up to its first line break of any kind.
std::string first_line(const std::string& text) {
  static const std::string_view breaks[] = {"\n", "\r", "\v", "\f", "\x1c", "\x1d", "\x1e",
                                             "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
  std::size_t cut = text.size();
  for (std::string_view b : breaks) cut = std::min(cut, text.find(b));
  return text.substr(0, cut);
}

bool print_validation_details(const Json& detail) {
  if (!detail.is_array() || detail.empty()) return false;
  print_line(styled(ERROR_STYLE, "Validation Errors:"));
  for (const Json& item : detail) {
    if (!item.is_object()) {
      print_line("  [" + std::string(WARNING_STYLE) + "]\xE2\x80\xA2[/] " + base::py_str(item));
      continue;
    }
    std::string location;
    if (const auto loc = item.find("loc"); loc != item.end()) {
      if (loc->is_array()) {
        for (std::size_t i = 0; i < loc->size(); ++i) {
          if (i) location += " -> ";
          location += base::py_str((*loc)[i]);
        }
      } else if (!loc->is_null()) {
        location = base::py_str(*loc);
      }
    }
    if (location.empty()) location = "field";
    const auto msg = item.find("msg");
    const std::string message = msg == item.end() ? "Unknown error" : base::py_str(*msg);
    const auto type = item.find("type");
    const Json kind = type == item.end() ? Json("unknown") : *type;
    print_line("  [" + std::string(WARNING_STYLE) + "]\xE2\x80\xA2 " + location + ":[/] " + message);
    if (kind != Json("unknown")) print_line("    [dim](" + base::py_str(kind) + ")[/dim]");
  }
  return true;
}

bool print_details_field(const Json& details) {
  if (is_empty_value(details)) return false;
  print_line(styled(ERROR_STYLE, "Error Details:"));
  const std::string bullet = "  [" + std::string(WARNING_STYLE) + "]\xE2\x80\xA2[/] ";
  if (details.is_array()) {
    for (const Json& item : details) print_line(bullet + base::py_str(item));
  } else {
    print_line(bullet + base::py_str(details));
  }
  return true;
}

bool print_structured_payload(const Json& payload) {
  if (!payload.is_object()) return false;
  if (const auto d = payload.find("detail"); d != payload.end() && print_validation_details(*d)) return true;
  if (const auto d = payload.find("details"); d != payload.end() && print_details_field(*d)) return true;
  return false;
}

ZIDPanel panel(std::string body, std::string title, console::Style border) {
  console::PanelOptions options;
  options.title = console::title_markup(title);
  options.border_style = std::move(border);
  options.padding = console::Padding(0, 1);
  return ZIDPanel(console::Content(body), options);
}

}  // namespace

console::Console& display_console() {
  static detail::StdoutConsole holder;
  return holder.get();
}

ZIDPanel display_creation_success(std::string_view resource_type, std::string_view resource_name,
                                  std::string_view resource_id,
                                  const std::vector<std::pair<std::string, Json>>& additional_fields) {
  std::string extra;
  if (!additional_fields.empty()) {
    extra = "\n";
    for (std::size_t i = 0; i < additional_fields.size(); ++i) {
      if (i) extra += "\n";
      extra += additional_fields[i].first + ": " + base::py_str(additional_fields[i].second);
    }
  }
  std::string body = "[" + std::string(SUCCESS_STYLE) + "]\xE2\x9C\x85 " + std::string(resource_type) + " '" +
                     std::string(resource_name) + "' created successfully![/]\n\nID: " + std::string(resource_id) +
                     extra;
  return panel(std::move(body), std::string(ICON_AGENT) + " " + std::string(resource_type) + " Created",
               console::Style::parse(SUCCESS));
}

console::Text display_update_success(std::string_view resource_type, std::string_view resource_name) {
  return markup_text("[" + std::string(SUCCESS_STYLE) + "]\xE2\x9C\x85 " + std::string(resource_type) + " '" +
                     std::string(resource_name) + "' updated successfully[/]");
}

console::Text display_deletion_success(std::string_view resource_type, std::string_view resource_name) {
  return markup_text("[" + std::string(SUCCESS_STYLE) + "]\xE2\x9C\x85 " + std::string(resource_type) + " '" +
                     std::string(resource_name) + "' deleted successfully[/]");
}

bool display_confirmation_prompt(std::string_view resource_type, std::string_view resource_name) {
  std::string type(resource_type);
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string question = "Are you sure you want to delete " + type + " '" + std::string(resource_name) + "'?";
  if (confirm(question)) return true;
  console::Console& console = display_console();
  if (console.is_terminal()) console.print(console::Text("Deletion cancelled."));
  return false;
}

Json build_resource_result_data(const FieldReader& resource, const std::vector<std::string>& fields) {
  Json out = Json::object();
  for (const std::string& field : fields) {
    if (out.contains(field)) continue;
    std::optional<Json> value;
    try {
      value = resource(field);
    } catch (const std::exception&) {
      value.reset();
    }
    if (!value) {
      out[field] = "N/A";
    } else if (field == "id") {
      out[field] = base::py_str(*value);
    } else {
      out[field] = *value;
    }
  }
  return out;
}

ZIDPanel display_agent_run_suggestions(const std::optional<std::string>& agent_id,
                                       const std::optional<std::string>& agent_name, const Context* ctx) {
  const std::string id = agent_id.value_or("");
  const std::string name = agent_name.value_or("");
  const bool slash = in_slash_mode(ctx);
  const std::string message = "\"Your message here\"";
  const auto id_hint = command_hint("agents run " + id + " " + message, std::nullopt, ctx);
  const auto name_hint = command_hint("agents run \"" + name + "\" " + message, std::nullopt, ctx);

  std::string body = "[bold blue]\xF0\x9F\x92\xA1 Next Steps:[/bold blue]\n\n";
  if (slash) {
    static const std::pair<const char*, const char*> shortcuts[] = {
        {"/details", "Show configuration (toggle preview)"},
        {"/help", "Show command palette menu"},
        {"/exit", "Return to the palette"},
    };
    body += "\xF0\x9F\x9A\x80 Start chatting with [bold]" + name + "[/bold] right here:\n";
    body += "   Type your message below and press Enter to run it immediately.\n\n";
    body += std::string(ICON_TOOL) + " Slash shortcuts:\n";
    for (std::size_t i = 0; i < std::size(shortcuts); ++i) {
      if (i) body += "\n";
      body += "   " + format_command_hint(shortcuts[i].first, shortcuts[i].second).value_or(shortcuts[i].first);
    }
  } else {
    static const std::pair<const char*, const char*> options[] = {
        {"--chat-history", "Include previous conversation"},
        {"--file", "Attach files"},
        {"--input", "Alternative input method"},
        {"--timeout", "Set execution timeout"},
        {"--save", "Save transcript to file"},
        {"--verbose", "Show detailed execution"},
    };
    std::vector<std::string> hint_lines;
    for (const auto& hint : {id_hint, name_hint}) {
      if (hint && !hint->empty()) hint_lines.push_back(format_command_hint(*hint).value_or(*hint));
    }
    if (!hint_lines.empty()) {
      body += "\xF0\x9F\x9A\x80 Run this agent from the CLI:\n";
      for (std::size_t i = 0; i < hint_lines.size(); ++i) {
        if (i) body += "\n";
        body += "   " + hint_lines[i];
      }
      body += "\n\n";
    }
    body += std::string(ICON_TOOL) + " Available options:\n";
    for (const auto& [option, description] : options) {
      std::string padded(option);
      if (padded.size() < 16) padded.append(16 - padded.size(), ' ');
      body += "   [dim]" + std::string(option) + "[/dim]" + padded.substr(std::string_view(option).size()) +
              description + "\n";
    }
    body += "\n\xF0\x9F\x92\xA1 [dim]Input text can be positional OR use --input flag (both work!)[/dim]";
  }
  return panel(std::move(body), std::string(ICON_AGENT) + " Ready to Run Agent", console::Style::parse("blue"));
}

bool should_output_json(const Context* ctx) {
  if (!ctx || !ctx->obj) return false;
  const std::string* view = ctx->obj->get_if<std::string>("view");
  return view && *view == "json";
}

Json build_error_output_data(const std::exception& error) {
  Json out = Json::object();
  out["error"] = error.what();
  if (const auto* api = dynamic_cast<const APIError*>(&error)) {
    out["status_code"] = api->status_code() ? Json(*api->status_code()) : Json();
    out["error_type"] = api->error_type() ? Json(*api->error_type()) : Json();
    out["details"] = api->payload() ? *api->payload() : Json();
  }
  return out;
}

void handle_json_output(const Context* ctx, const std::optional<Json>& data, const std::exception* error) {
  if (!should_output_json(ctx)) return;
  Json envelope;
  if (error) {
    envelope = build_error_output_data(*error);
  } else if (data) {
    envelope = *data;
  } else {
    envelope = Json::object();
    envelope["success"] = true;
  }
  base::DumpOptions options;
  options.indent = 2;
  auto io = ctx ? ctx->io_ptr() : nullptr;
  if (!io) io = console::process_io();
  io->out() << base::dumps(envelope, options) << '\n' << std::flush;
}

void handle_rich_output(const Context* ctx, const console::Renderable& content) {
  if (should_output_json(ctx)) return;
  display_console().print(content);
}

void handle_rich_output(const Context* ctx, const console::Text& content) {
  if (should_output_json(ctx) || content.plain().empty()) return;
  display_console().print(content);
}

void handle_rich_output(const Context* ctx, std::string_view markup) {
  if (should_output_json(ctx) || markup.empty()) return;
  display_console().print(markup);
}

void print_api_error(const base::Json& value) { print_line(styled(ERROR_STYLE, "Error: " + base::py_str(value))); }

void print_api_error(const std::exception& e) {
  const auto* api = dynamic_cast<const APIError*>(&e);
  if (!api) {
    print_line(styled(ERROR_STYLE, std::string("Error: ") + e.what()));
    return;
  }
  std::string headline = trim(e.what());
  if (headline.empty()) headline = "Unknown error";
  headline = first_line(headline);
  print_line(styled(ERROR_STYLE, "API Error: " + headline));
  if (api->status_code()) print_line(styled(WARNING_STYLE, "Status: " + std::to_string(*api->status_code())));
  const Json payload = api->payload() ? *api->payload() : Json();
  if (!is_empty_value(payload) && print_structured_payload(payload)) return;
  print_line(styled(WARNING_STYLE, "Details: " + base::py_str(payload)));
}

void display_api_error(const std::exception& error, std::string_view operation) {
  console::TextOptions options;
  options.no_wrap = true;
  options.overflow = console::Overflow::ignore;
  console::Console& console = display_console();
  console.print(markup_text("[" + std::string(ERROR_STYLE) + "]Error during " + std::string(operation) + ": " +
                                error.what() + "[/]",
                            {}, options));
  console.print(markup_text("[dim]Error type: " + std::string(type_name_of(error)) + "[/dim]", {}, options));
}

}  // namespace rovid_uve::cli
