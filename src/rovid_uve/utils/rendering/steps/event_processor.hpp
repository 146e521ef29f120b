// The event side of the step manager: the constants that step events meet.
// StepManager::apply_event (manager.hpp) is the entry.
#pragma once

#include <string_view>

namespace rovid_uve {

// The entry that payload parsing writes into an event's metadata (false:
// the metadata was taken as it is) and that event application removes
// again. An event refused for a missing step id keeps it.
inline constexpr std::string_view COERCION_FAILED_KEY = "_meta_coercion_failed_";

// The logger of the step tree's debug lines.
inline constexpr std::string_view kStepEventLogger = "rovid_uve.utils.rendering.steps.event_processor";

}  // namespace rovid_uve
