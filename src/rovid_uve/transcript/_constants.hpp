// Names and messages of the SDK's run-transcript export.
#pragma once

#include <string_view>

namespace rovid_uve {

// Joined to the working directory when export is enabled without a directory.
inline constexpr std::string_view DEFAULT_EXPORT_DIRNAME = "zid-agent-runs";

inline constexpr std::string_view EXPORT_DIR_REQUIRES_EXPORT_MSG =
    "export_dir can only be used when export=True";

inline constexpr std::string_view ASYNC_EXPORT_NOT_SUPPORTED_MSG =
    "Transcript export is not supported for async runs in MVP. Use Agent.run(..., export=True) "
    "instead.";

}  // namespace rovid_uve
