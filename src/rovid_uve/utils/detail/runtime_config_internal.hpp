// The steps of resolving run-time configuration keys to platform ids and
// normalising the configuration's sections.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through runtime_config.hpp.
#pragma once

#include "rovid_uve/utils/runtime_config.hpp"

namespace rovid_uve {

std::optional<std::string> _extract_id_from_key(const ConfigKeyInput& key);
std::optional<std::string> _resolve_via_registry(const ConfigKeyInput& key, RuntimeConfigRegistry* registry);
std::string _resolve_config_key(const ConfigKeyInput& key, RuntimeConfigRegistry* registry,
                                const std::string& missing_registry_message,
                                const std::string& unresolved_message);
base::Json _normalize_section_keys(const RuntimeConfigDict& config_section, RuntimeConfigRegistry* registry);
bool _is_agent_specific_key(const ConfigKeyInput& key);
base::Json _normalize_standard_config(const RuntimeConfigDict& config, RuntimeConfigRegistry* tool_registry,
                                      RuntimeConfigRegistry* mcp_registry, const std::string& context = "");
std::string _get_name_from_class(const ObjectView& cls);

}  // namespace rovid_uve
