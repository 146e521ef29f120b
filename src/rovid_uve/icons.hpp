// Glyphs that mark agents, tools, delegations and step outcomes in console
// output. Each is a single code point, without a variation selector.
#pragma once

#include <array>
#include <string_view>

namespace rovid_uve {

inline constexpr std::string_view ICON_AGENT = "\U0001F916";
inline constexpr std::string_view ICON_AGENT_STEP = "\U0001F916";
inline constexpr std::string_view ICON_TOOL = "\U0001F527";
inline constexpr std::string_view ICON_TOOL_STEP = "\U0001F527";
inline constexpr std::string_view ICON_DELEGATE = ICON_AGENT_STEP;
inline constexpr std::string_view ICON_STATUS_SUCCESS = "\u2713";
inline constexpr std::string_view ICON_STATUS_FAILED = "\u2717";
inline constexpr std::string_view ICON_STATUS_WARNING = "\u26A0";

// The module's exported names, in order.
inline constexpr auto kIconsAll = std::to_array<std::string_view>({
    "ICON_AGENT",  "ICON_AGENT_STEP", "ICON_TOOL",           "ICON_TOOL_STEP",
    "ICON_DELEGATE", "ICON_STATUS_SUCCESS", "ICON_STATUS_FAILED", "ICON_STATUS_WARNING"});

}  // namespace rovid_uve
