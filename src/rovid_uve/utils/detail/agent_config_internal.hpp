// The steps of normalising an agent configuration: credentials stripped, the
// command line's model applied, language-model settings extracted and the
// configuration sanitised.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through agent_config.hpp.
#pragma once

#include "rovid_uve/utils/agent_config.hpp"

namespace rovid_uve {

inline constexpr const char* kTimeoutSecondsError = "agent_config.timeout_seconds must be a positive integer";

base::Json _strip_agent_config_credentials(const base::Json& agent_config);
base::Json& _apply_cli_model_override(base::Json& normalized_data, const std::string& cli_model);
base::Json& _cleanup_existing_language_model(base::Json& normalized_data, const base::Json& agent_config);
base::Json& _extract_lm_from_agent_config(base::Json& normalized_data, const base::Json& agent_config);
base::Json _extract_lm_settings(const base::Json& agent_config);
base::Json _sanitize_agent_config(const base::Json& agent_config);

}  // namespace rovid_uve
