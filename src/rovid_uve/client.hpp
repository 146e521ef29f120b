// The client package: the public REST clients.
//
// Including it brings in the run-history client, the client facade and the
// schedule clients (and with them the base client and the agent, tool and
// MCP clients). BaseClient, build_shared_config and the diagnostics records
// are reached through their own headers.
#pragma once

#include <array>
#include <string_view>

#if __has_include("rovid_uve/client/agent_runs.hpp")
#include "rovid_uve/client/agent_runs.hpp"
#endif
#if __has_include("rovid_uve/client/main.hpp")
#include "rovid_uve/client/main.hpp"
#endif
#if __has_include("rovid_uve/client/schedules.hpp")
#include "rovid_uve/client/schedules.hpp"
#endif

namespace rovid_uve::client {

// The names the package exports, in this order.
inline constexpr std::array<std::string_view, 4> kExports = {"AgentRunsClient", "AgentScheduleManager", "Client",
                                                             "ScheduleClient"};

}  // namespace rovid_uve::client
