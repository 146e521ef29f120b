// Payload schemas shared by the command line and the library: the import
// field rules of agents (payload_schemas/agent.hpp) and the guardrail payload
// records (payload_schemas/guardrails.hpp). The package exports nothing
// itself; include the module you use.
#pragma once

#include <array>
#include <string_view>

namespace rovid_uve {

inline constexpr std::array<std::string_view, 0> kPayloadSchemasExports = {};

}  // namespace rovid_uve
