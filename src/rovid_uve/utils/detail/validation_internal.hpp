// The shared body of the agent, tool and MCP name checks.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through validation.hpp.
#pragma once

#include "rovid_uve/utils/validation.hpp"

namespace rovid_uve {

// The shared body of the three name checks.
std::string _validate_named_resource(const std::optional<std::string>& name,
                                     std::string_view resource_type);

}  // namespace rovid_uve
