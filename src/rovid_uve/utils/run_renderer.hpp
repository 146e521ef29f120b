// The run renderer under its older single include, for code written against
// it: the six names below are the very types and function of the rendering
// packages (no wrappers), so objects made through either include are
// interchangeable.
//
//   #include "rovid_uve/utils/run_renderer.hpp"
//   rovid_uve::run_renderer::RichStreamRenderer renderer({.console = console});
//
// Nothing here has logic or state of its own; nothing inside the system
// includes it.
#pragma once

#include <array>
#include <string_view>

#include "base/logging.hpp"
#include "rovid_uve/utils/rendering/models.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"
#include "rovid_uve/utils/rendering/renderer/config.hpp"
#include "rovid_uve/utils/rendering/renderer/console.hpp"
#include "rovid_uve/utils/rendering/renderer/debug.hpp"
#include "rovid_uve/utils/rendering/steps.hpp"

namespace rovid_uve::run_renderer {

// What the include offers, in its order.
inline constexpr auto kPublicNames = std::to_array<std::string_view>(
    {"CapturingConsole", "RendererConfig", "RichStreamRenderer", "RunStats", "StepManager", "render_debug_event"});

using rovid_uve::CapturingConsole;
using rovid_uve::render_debug_event;
using rovid_uve::RendererConfig;
using rovid_uve::RichStreamRenderer;
using rovid_uve::RunStats;
using rovid_uve::StepManager;

// The logger "rovid_uve.run_renderer", the renderer's own; not among the
// offered names.
inline base::logging::Logger& logger() { return base::logging::get_logger("rovid_uve.run_renderer"); }

}  // namespace rovid_uve::run_renderer
