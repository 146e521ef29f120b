// The client package: the public REST clients.
//
// This header includes the module of every exported client: the
// run-history client, the client facade and the schedule clients.
// BaseClient, build_shared_config and the diagnostics records are reached
// through their own headers.
#pragma once

#include <array>
#include <string_view>

#include "rovid_uve/client/agent_runs.hpp"
#include "rovid_uve/client/main.hpp"
#include "rovid_uve/client/schedules.hpp"

namespace rovid_uve::client {

// The names the package exports, in this order.
inline constexpr auto kExports = std::to_array<std::string_view>(
    {"AgentRunsClient", "AgentScheduleManager", "Client", "ScheduleClient"});

}  // namespace rovid_uve::client
