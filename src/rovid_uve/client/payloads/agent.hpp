// The agent payload types: the request records of the agent endpoints, the
// listing page, and the two services other request builders reuse.
#pragma once

#include <array>
#include <string_view>

#include "rovid_uve/client/payloads/agent/requests.hpp"
#include "rovid_uve/client/payloads/agent/responses.hpp"

namespace rovid_uve::payloads::agent {

// The package's export list, in order.
inline constexpr auto kPublicNames = std::to_array<std::string_view>({
    "AgentCreateRequest", "AgentListParams",         "AgentListResult",
    "AgentPatchRequest",  "AgentUpdateRequest",      "merge_payload_fields",
    "resolve_language_model_fields"});

}  // namespace rovid_uve::payloads::agent
