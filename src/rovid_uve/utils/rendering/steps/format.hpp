// Presentation of one step of the step tree: its label, status icon key and
// style, tree-connector prefix, and the flat view record a console row is
// drawn from. Every function depends only on its arguments.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/utils/rendering/models.hpp"

namespace rovid_uve {

inline constexpr std::string_view UNKNOWN_STEP_DETAIL = "Unknown step detail";

// Status icon key -> style name; "spinner" has no entry.
const std::map<std::string, std::string, std::less<>>& STATUS_ICON_STYLES();

// The view record of one formatted step.
struct StepPresentation {
  std::string step_id;
  std::string title;
  std::optional<std::string> glyph;
  std::optional<std::string> status_style;
  std::optional<std::string> args_text;
  std::optional<std::string> failure_reason;
  std::optional<std::int64_t> duration_ms;
  std::optional<std::string> status_text;
  bool operator==(const StepPresentation&) const = default;
};

// The connectors drawn before a row's label: per ancestor level "│   " or
// four blanks, then "├─ " or "└─ " for the row itself; "" for a root.
std::string build_connector_prefix(const std::vector<bool>& branch_state);

// "delegate_to_research_agent" -> "Research agent"; UNKNOWN_STEP_DETAIL for
// an absent, empty or separator-only name.
std::string humanize_tool_name(const std::optional<std::string>& raw_name);

// The icon before a step label: agent, delegation, "💭" for thinking, tool.
std::string step_icon_for_kind(std::string_view step_kind);

// The label body: the thinking text, the agent name, or the humanised name.
std::string resolve_label_body(std::string_view step_kind, const std::optional<std::string>& tool_name,
                               const base::Json& metadata);

// Icon, blank, body, with " —" when args is a non-empty object.
std::string compose_display_label(std::string_view step_kind, const std::optional<std::string>& tool_name,
                                  const base::Json& args, const base::Json& metadata);

// "failed", "warning" (a failed branch, or stopped), "success" or "spinner".
std::string status_icon_for_step(const Step& step);

// The step's display label when it has a usable one, else the composed one.
std::string format_step_label(const Step& step);

// A preview of the step's arguments, secrets masked, at most max_len
// characters; none without arguments or when no preview can be made.
std::optional<std::string> format_tool_args(const Step& step, int max_len = 160);

struct FormatStepOptions {
  // The transcript glyph set; accepted to match callers, never read.
  const void* glyphs = nullptr;
  // A label that stands in for the step's own.
  std::optional<std::string> label;
};

StepPresentation format_step(const Step& step, const FormatStepOptions& options = {});

}  // namespace rovid_uve
