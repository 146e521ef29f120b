#include "rovid_uve/utils/rendering/steps/format.hpp"

#include "base/pytext.hpp"
#include "rovid_uve/icons.hpp"
#include "rovid_uve/utils/rendering/formatting.hpp"

namespace rovid_uve {

namespace {

constexpr std::string_view kConnectorVertical = "\u2502   ";
constexpr std::string_view kConnectorEmpty = "    ";
constexpr std::string_view kConnectorBranch = "\u251c\u2500 ";
constexpr std::string_view kConnectorLast = "\u2514\u2500 ";
constexpr std::string_view kRootMarker = "";
constexpr std::string_view kThinkingIcon = "\U0001F4AD";
constexpr std::string_view kThinkingFallback = "Thinking\u2026";

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A non-blank text entry of the metadata, trimmed.
std::optional<std::string> trimmed_text(const base::Json& metadata, std::string_view key) {
  if (!metadata.is_object()) return std::nullopt;
  const auto it = metadata.find(key);
  if (it == metadata.end() || !it->is_string()) return std::nullopt;
  const auto trimmed = base::pytext::strip_view(it->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& STATUS_ICON_STYLES() {
  static const std::map<std::string, std::string, std::less<>> styles = {
      {"success", "green"}, {"failed", "red"}, {"warning", "yellow"}};
  return styles;
}

std::string build_connector_prefix(const std::vector<bool>& branch_state) {
  if (branch_state.empty()) return std::string(kRootMarker);
  std::string prefix;
  for (std::size_t i = 0; i + 1 < branch_state.size(); ++i) {
    prefix += branch_state[i] ? kConnectorEmpty : kConnectorVertical;
  }
  prefix += branch_state.back() ? kConnectorLast : kConnectorBranch;
  return prefix;
}

std::string humanize_tool_name(const std::optional<std::string>& raw_name) {
  if (!raw_name || raw_name->empty()) return std::string(UNKNOWN_STEP_DETAIL);
  std::string_view name = *raw_name;
  if (starts_with(name, "delegate_to_")) {
    name.remove_prefix(12);
  } else if (starts_with(name, "delegate_")) {
    name.remove_prefix(9);
  }
  std::string spaced(name);
  for (char& c : spaced) {
    if (c == '_' || c == '-') c = ' ';
  }
  const std::string trimmed = base::pytext::strip(spaced);
  if (trimmed.empty()) return std::string(UNKNOWN_STEP_DETAIL);
  return base::pytext::capitalize(trimmed);
}

std::string step_icon_for_kind(std::string_view step_kind) {
  if (step_kind == "agent") return std::string(ICON_AGENT_STEP);
  if (step_kind == "delegate") return std::string(ICON_DELEGATE);
  if (step_kind == "thinking") return std::string(kThinkingIcon);
  return std::string(ICON_TOOL_STEP);
}

std::string resolve_label_body(std::string_view step_kind, const std::optional<std::string>& tool_name,
                               const base::Json& metadata) {
  if (step_kind == "thinking") {
    auto text = trimmed_text(metadata, "thinking_and_activity_info");
    return text ? *text : std::string(kThinkingFallback);
  }
  if (step_kind == "agent") {
    if (auto agent_name = trimmed_text(metadata, "agent_name")) return *agent_name;
  }
  return humanize_tool_name(tool_name);
}

std::string compose_display_label(std::string_view step_kind, const std::optional<std::string>& tool_name,
                                  const base::Json& args, const base::Json& metadata) {
  std::string label = base::pytext::strip(step_icon_for_kind(step_kind) + " " +
                                          resolve_label_body(step_kind, tool_name, metadata));
  if (args.is_object() && !args.empty()) label += " \u2014";
  return label.empty() ? std::string(UNKNOWN_STEP_DETAIL) : label;
}

std::string status_icon_for_step(const Step& step) {
  if (step.status == "failed") return "failed";
  if (step.branch_failed) return "warning";
  if (step.status == "finished") return "success";
  if (step.status == "stopped") return "warning";
  return "spinner";
}

std::string format_step_label(const Step& step) {
  const std::string label = normalise_display_label(step.display_label);
  if (label != UNKNOWN_STEP_DETAIL) return label;
  const base::Json metadata =
      step.metadata.is_object() && !step.metadata.empty() ? step.metadata : base::Json::object();
  return normalise_display_label(compose_display_label(step.kind, step.name, step.args, metadata));
}

std::optional<std::string> format_tool_args(const Step& step, int max_len) {
  if (step.args.is_null() || (step.args.is_object() && step.args.empty())) return std::nullopt;
  try {
    return pretty_args(step.args, max_len);
  } catch (...) {
    return std::nullopt;
  }
}

StepPresentation format_step(const Step& step, const FormatStepOptions& options) {
  StepPresentation presentation;
  presentation.step_id = step.step_id;
  presentation.title = options.label && !options.label->empty() ? normalise_display_label(options.label)
                                                                 : format_step_label(step);
  const std::string key = status_icon_for_step(step);
  presentation.glyph = glyph_for_status(key);
  const auto& styles = STATUS_ICON_STYLES();
  if (const auto it = styles.find(key); it != styles.end()) presentation.status_style = it->second;
  presentation.args_text = format_tool_args(step);
  if (step.failure_reason) {
    const auto reason = base::pytext::strip_view(*step.failure_reason);
    if (!reason.empty()) presentation.failure_reason = std::string(reason);
  }
  presentation.duration_ms = step.duration_ms;
  return presentation;
}

}  // namespace rovid_uve
