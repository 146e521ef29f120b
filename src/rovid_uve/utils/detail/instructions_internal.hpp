// The steps of loading an instruction file: resolving its path within the base
// folder and filling its placeholders.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through instructions.hpp.
#pragma once

#include "rovid_uve/utils/instructions.hpp"

namespace rovid_uve {

std::filesystem::path _resolve_instructions_path(std::string_view instructions_path,
                                                 const std::optional<std::filesystem::path>& base_path);

// Replaces every "{{name}}" by the variable's text, variable by variable in
// the mapping's order. TypeError for a value that is not a text.
std::string _substitute_variables(std::string template_text, const base::Json& variables);

}  // namespace rovid_uve
