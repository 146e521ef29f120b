// Checks of the MCP connection configuration and authentication objects
// given on the command line or in an imported definition. Each fault is a
// CommandError of two lines: "Invalid <source> value" and what is wrong.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace rovid_uve::cli {

// `config` unchanged when it is an object with an absolute http(s) "url".
const base::Json& validate_mcp_config_structure(const base::Json& config,
                                                const std::optional<std::string>& transport = std::nullopt,
                                                std::string_view source = "--config");

// The authentication object reduced to the keys of its type ("type" first);
// an empty object when `auth` is absent.
base::Json validate_mcp_auth_structure(const std::optional<base::Json>& auth, std::string_view source = "--auth");

// `prefix`, and `detail` on a second line when there is one.
std::string format_validation_error(std::string_view prefix, std::string_view detail = {});

}  // namespace rovid_uve::cli
