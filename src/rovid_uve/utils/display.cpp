#include "rovid_uve/utils/display.hpp"
#include "rovid_uve/utils/detail/display_internal.hpp"

#include <ostream>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/utf8.hpp"
#include "console/io.hpp"
#include "console/markup.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/icons.hpp"
#include "rovid_uve/rich_components.hpp"

namespace rovid_uve {

// The console layer and the presets are linked into this library, so the
// probe finds all three facilities.
bool _check_rich_available() { return true; }

bool RICH_AVAILABLE = _check_rich_available();

const std::string DEFAULT_AGENT_CREATED_TITLE = std::string(ICON_AGENT) + " Agent Created";

namespace {

constexpr std::string_view kCheck = "\u2705";

std::string attribute(const base::Json& agent, const char* name) {
  if (!agent.is_object() || !agent.contains(name))
    throw base::AttributeError("'Agent' object has no attribute '" + std::string(name) + "'");
  return base::py_str(agent.at(name));
}

std::string attribute_or(const base::Json& agent, const char* name, std::string_view fallback) {
  if (!agent.is_object() || !agent.contains(name)) return std::string(fallback);
  return base::py_str(agent.at(name));
}

void plain_line(std::string_view text) {
  std::ostream& out = console::process_io()->out();
  out << text << '\n';
  out.flush();
}

std::string open_success() { return "[" + std::string(SUCCESS_STYLE) + "]"; }

}  // namespace

std::function<std::shared_ptr<console::Console>()>& console_factory() {
  static std::function<std::shared_ptr<console::Console>()> factory = [] {
    return std::make_shared<console::Console>(console::ConsoleOptions{.io = console::process_io()});
  };
  return factory;
}

std::shared_ptr<console::Console> _create_console() {
  if (!RICH_AVAILABLE) throw base::RuntimeError("Rich Console is not available");
  return console_factory()();
}

console::Text _create_text(std::string text, console::Style style) {
  if (!RICH_AVAILABLE) throw base::RuntimeError("Rich Text is not available");
  return console::Text(std::move(text), std::move(style));
}

console::Panel _create_panel(console::Content content, console::PanelOptions options) {
  if (!RICH_AVAILABLE) throw base::RuntimeError("ZIDPanel is not available");
  return ZIDPanel(std::move(content), std::move(options));
}

void print_agent_output(std::string_view output, std::string_view title) {
  if (RICH_AVAILABLE) {
    auto console = _create_console();
    console::Text body = _create_text(std::string(output), console::Style::parse(SUCCESS));
    console::PanelOptions options;
    options.title = console::title_markup(title);
    options.border_style = console::Style::parse(SUCCESS);
    console->print(_create_panel(body, std::move(options)));
    return;
  }
  plain_line("\n=== " + std::string(title) + " ===");
  plain_line(output);
  plain_line(std::string(base::utf8::length(title) + 8, '='));
}

void print_agent_created(const base::Json& agent, std::string_view title) {
  if (RICH_AVAILABLE) {
    auto console = _create_console();
    // Values are escaped so that brackets in them show as they are.
    std::string body = open_success() + std::string(kCheck) + " Agent '" +
                       console::escape(attribute(agent, "name")) + "' created successfully![/]";
    body += "\n\nID: " + console::escape(attribute(agent, "id"));
    body += "\nModel: " + console::escape(attribute_or(agent, "model", "N/A"));
    body += "\nType: " + console::escape(attribute_or(agent, "type", "config"));
    body += "\nFramework: " + console::escape(attribute_or(agent, "framework", "langchain"));
    body += "\nVersion: " + console::escape(attribute_or(agent, "version", "1.0"));
    console::PanelOptions options;
    options.title = console::title_markup(title);
    options.border_style = console::Style::parse(SUCCESS);
    console->print(_create_panel(console::render_markup(body), std::move(options)));
    return;
  }
  plain_line(std::string(kCheck) + " Agent '" + attribute(agent, "name") + "' created successfully!");
  plain_line("ID: " + attribute(agent, "id"));
  plain_line("Model: " + attribute_or(agent, "model", "N/A"));
  plain_line("Type: " + attribute_or(agent, "type", "config"));
  plain_line("Framework: " + attribute_or(agent, "framework", "langchain"));
  plain_line("Version: " + attribute_or(agent, "version", "1.0"));
}

void print_agent_updated(const base::Json& agent) {
  if (RICH_AVAILABLE) {
    auto console = _create_console();
    console->print(open_success() + std::string(kCheck) + " Agent '" +
                   console::escape(attribute(agent, "name")) + "' updated successfully[/]");
    return;
  }
  plain_line(std::string(kCheck) + " Agent '" + attribute(agent, "name") + "' updated successfully");
}

void print_agent_deleted(std::string_view agent_id) {
  if (RICH_AVAILABLE) {
    auto console = _create_console();
    console->print(open_success() + std::string(kCheck) + " Agent deleted successfully (ID: " +
                   console::escape(agent_id) + ")[/]");
    return;
  }
  plain_line(std::string(kCheck) + " Agent deleted successfully (ID: " + std::string(agent_id) + ")");
}

}  // namespace rovid_uve
