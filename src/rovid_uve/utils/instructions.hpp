// Instruction templates: an agent's instruction loaded from a text file with
// "{{name}}" placeholders filled from a mapping of variables.
//
// With a base folder, a relative path must stay inside it: the path joined to
// the base is resolved, symbolic links included, and compared component by
// component with the resolved base. An absolute path, or one starting with
// "~", names its file outright and is never compared with the base.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace rovid_uve {

// The template's text with the variables filled in. ValueError when a
// relative path leaves the base folder; FileNotFoundError "Instructions file not found: "
// with the resolved path; read errors pass through.
std::string load_instruction_from_file(std::string_view instructions_path,
                                       const base::Json& variables = nullptr,
                                       const std::optional<std::filesystem::path>& base_path = std::nullopt);

// The same operation under a second name.
inline std::string load_instructions(std::string_view instructions_path,
                                     const base::Json& variables = nullptr,
                                     const std::optional<std::filesystem::path>& base_path = std::nullopt) {
  return load_instruction_from_file(instructions_path, variables, base_path);
}

}  // namespace rovid_uve
