// Filesystem environment validation of run-time configurations.
//
// Every filesystem setting of a run-time configuration (top level, the run's
// `agent_config`, and each agent-specific override block) is checked before
// the run request is built: true/false/null pass; otherwise it must be a
// mapping whose `env` (if any) maps texts to texts, and `secret_env` is
// refused. Failures are base::ValueError naming where the setting stands.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "rovid_uve/utils/runtime_config.hpp"

namespace rovid_uve {

inline constexpr auto KNOWN_TOP_LEVEL_KEYS = std::to_array<std::string_view>({
    "timeout", "mcp_configs", "tool_configs", "agent_config", "filesystem"});

// A new mapping with the same entries, or nothing for nothing.
std::optional<base::Json> validate_runtime_filesystem_env(const std::optional<base::Json>& runtime_config);
std::optional<RuntimeConfigDict> validate_runtime_filesystem_env(const std::optional<RuntimeConfigDict>& runtime_config);

}  // namespace rovid_uve
