// The steps package: the step manager, its error, and the step presentation
// helpers, under the package's own name. The records (Step, RunStats) and
// the tree indices (StepTreeState) are reached through their own headers.
#pragma once

#include <array>
#include <string_view>

#include "rovid_uve/utils/rendering/steps/format.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"

namespace rovid_uve::steps {

// "Step management and presentation helpers."
inline constexpr auto kPublicNames = std::to_array<std::string_view>({
    "StepManager",
    "StepManagerError",
    "UNKNOWN_STEP_DETAIL",
    "STATUS_ICON_STYLES",
    "StepPresentation",
    "build_connector_prefix",
    "compose_display_label",
    "format_step",
    "format_step_label",
    "format_tool_args",
    "humanize_tool_name",
    "resolve_label_body",
    "status_icon_for_step",
    "step_icon_for_kind",
});

using rovid_uve::build_connector_prefix;
using rovid_uve::compose_display_label;
using rovid_uve::format_step;
using rovid_uve::format_step_label;
using rovid_uve::format_tool_args;
using rovid_uve::humanize_tool_name;
using rovid_uve::resolve_label_body;
using rovid_uve::STATUS_ICON_STYLES;
using rovid_uve::status_icon_for_step;
using rovid_uve::step_icon_for_kind;
using rovid_uve::StepManager;
using rovid_uve::StepManagerError;
using rovid_uve::StepPresentation;
using rovid_uve::UNKNOWN_STEP_DETAIL;

}  // namespace rovid_uve::steps
