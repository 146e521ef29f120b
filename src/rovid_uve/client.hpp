// The client package: the public REST clients.
//
// This header includes, plainly, the module of every exported client (the
// run-history client, the client facade, the schedule clients) that exists;
// a client not written yet is only named in kExports. BaseClient,
// build_shared_config and the diagnostics records are reached through their
// own headers.
#pragma once

#include <array>
#include <string_view>

namespace rovid_uve::client {

// The names the package exports, in this order.
inline constexpr auto kExports = std::to_array<std::string_view>(
    {"AgentRunsClient", "AgentScheduleManager", "Client", "ScheduleClient"});

}  // namespace rovid_uve::client
