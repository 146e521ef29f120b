// One-line display forms of run data.
#include <exception>

#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "console/console.hpp"
#include "console/markup.hpp"
#include "console/style.hpp"
#include "rovid_uve/icons.hpp"
#include "rovid_uve/utils/rendering/detail/formatting_internal.hpp"
#include "rovid_uve/utils/rendering/formatting.hpp"

namespace rovid_uve {

namespace {

using formatting_detail::Pattern;

const Pattern& braced_command() {
  static const Pattern pattern("\\\\[a-zA-Z]+\\{[^}]*\\}", false);
  return pattern;
}

const Pattern& bare_command() {
  static const Pattern pattern("\\\\[a-zA-Z]+", false);
  return pattern;
}

// Byte offset after the first `count` code points.
std::size_t offset_of(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t seen = 0; pos < text.size() && seen < count; ++seen) {
    const auto c = static_cast<unsigned char>(text[pos]);
    pos += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  }
  return std::min(pos, text.size());
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& STATUS_GLYPHS() {
  static const std::map<std::string, std::string, std::less<>> glyphs = {
      {"success", std::string(ICON_STATUS_SUCCESS)},
      {"failed", std::string(ICON_STATUS_FAILED)},
      {"warning", std::string(ICON_STATUS_WARNING)}};
  return glyphs;
}

std::string _truncate_string(std::string_view text, int max_len) {
  const std::size_t bound = max_len < 0 ? 0 : static_cast<std::size_t>(max_len);
  if (base::pytext::length(text) <= bound) return std::string(text);
  const std::size_t keep = bound > 3 ? bound - 3 : 0;
  return std::string(text.substr(0, offset_of(text, keep))) + "\u2026";
}

std::string pretty_args(const base::Json& args, int max_len) {
  if (!base::py_truthy(args)) return "{}";
  std::string text;
  try {
    text = base::dumps(redact_sensitive(args), {.item_separator = ",", .key_separator = ":", .ensure_ascii = false});
  } catch (const std::exception&) {
    text = std::string(SECRET_MASK);
  }
  return _truncate_string(text, max_len);
}

std::string pretty_out(const base::Json& output, int max_len) {
  if (output.is_null()) return "None";
  if (!output.is_string()) return _truncate_string(base::pytext::text_form(output), max_len);
  std::string text = mask_secrets_in_string(output.get_ref<const std::string&>());
  const auto drop = [](std::string_view) { return std::string(); };
  text = braced_command().replace_all(text, drop);
  text = bare_command().replace_all(text, drop);
  text = base::pytext::strip(text);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return _truncate_string(text, max_len);
}

std::string normalise_display_label(const std::optional<std::string>& label) {
  if (label) {
    const auto trimmed = base::pytext::strip_view(*label);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return "Unknown step detail";
}

std::optional<std::string> glyph_for_status(const std::optional<std::string>& icon_key) {
  if (!icon_key || icon_key->empty()) return std::nullopt;
  const auto& glyphs = STATUS_GLYPHS();
  if (const auto it = glyphs.find(*icon_key); it != glyphs.end()) return it->second;
  return std::nullopt;
}

std::string get_step_icon(std::string_view step_kind) {
  if (step_kind == "tool") return std::string(ICON_TOOL_STEP);
  if (step_kind == "delegate") return std::string(ICON_DELEGATE);
  if (step_kind == "agent") return std::string(ICON_AGENT_STEP);
  return "";
}

bool is_step_finished(const Step& step) { return step.status == "finished"; }

bool is_step_finished(const base::Json& step) {
  if (!step.is_object()) return false;
  const auto it = step.find("status");
  return it != step.end() && it->is_string() && it->get_ref<const std::string&>() == "finished";
}

std::string format_main_title(const std::optional<std::string>& header_text, bool has_running_steps,
                              const std::function<std::string()>& get_spinner_char) {
  std::string name = header_text ? base::pytext::strip(*header_text) : std::string();
  if (name.empty()) name = "Assistant";
  std::string spaced;
  for (std::size_t pos = 0; pos < name.size();) {
    if (name.compare(pos, 3, "\u2014") == 0) {
      spaced += ' ';
      pos += 3;
    } else {
      spaced += name[pos++];
    }
  }
  const std::string mark = has_running_steps ? get_spinner_char() : std::string("\u2713");
  return base::pytext::strip(spaced) + "  " + mark;
}

std::string print_header_once(console::Console& console, const std::string& text, const std::string& last_header,
                              bool rules_enabled, const std::optional<std::string>& style) {
  if (!rules_enabled) return text;
  if (text.empty() || text == last_header) return last_header;
  try {
    std::optional<console::Style> rule_style;
    if (style) rule_style = console::Style::parse(*style);
    console.rule(console::escape(text), rule_style);
  } catch (const std::exception&) {
    console.print(console::Text(text));
  }
  return text;
}

}  // namespace rovid_uve
