// The renderer package: the live stream renderer, its settings, the
// capturing console, the renderer factories and print_panel.
#pragma once

#include <array>
#include <string_view>

#include "rovid_uve/utils/rendering/renderer/base.hpp"
#include "rovid_uve/utils/rendering/renderer/config.hpp"
#include "rovid_uve/utils/rendering/renderer/console.hpp"
#include "rovid_uve/utils/rendering/renderer/factory.hpp"

namespace rovid_uve::renderer {

inline constexpr auto kPublicNames = std::to_array<std::string_view>({
    "RichStreamRenderer", "RendererConfig", "CapturingConsole", "RendererFactoryOptions", "make_silent_renderer",
    "make_minimal_renderer", "make_default_renderer", "make_verbose_renderer", "print_panel"});

}  // namespace rovid_uve::renderer
