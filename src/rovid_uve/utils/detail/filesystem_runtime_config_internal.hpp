// The checks of the filesystem blocks inside a run-time configuration.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through filesystem_runtime_config.hpp.
#pragma once

#include "rovid_uve/utils/filesystem_runtime_config.hpp"

namespace rovid_uve {

void _validate_optional_filesystem(const RuntimeConfigValue* filesystem, const std::string& context_prefix);
void _validate_filesystem_env_block(const RuntimeConfigValue& filesystem, const std::string& context_prefix);

}  // namespace rovid_uve
