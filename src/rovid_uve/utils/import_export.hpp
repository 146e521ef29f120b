// Import conversion and command-line precedence.
//
// Exported definitions hold their related tools, sub-agents and MCP servers
// as whole objects; import requests take lists of ids. Values given on the
// command line (or as explicit overrides) win over imported ones, and the
// relation lists are combined, command-line entries first.
#pragma once

#include <string>
#include <vector>

#include "base/json.hpp"

namespace rovid_uve {

// Ids of the elements that carry one (id texts as they stand, mappings with
// "id"); elements without an id are left out. Null or empty gives [].
base::Json extract_ids_from_export(const base::Json& items);

// A new mapping with the lists under `tools`, `agents` and `mcps` reduced to
// ids; every other field unchanged.
base::Json convert_export_to_import_format(const base::Json& data);

// The same for the given fields only (default `tools` and `agents`).
base::Json flatten_relationships_for_import(const base::Json& data,
                                            const std::vector<std::string>& fields = {"tools", "agents"});

// The merged definition: supplied command-line values first (in their
// order), array fields combined with the imported list, then the fields only
// the import holds. `array_fields` null means `tools`, `agents`, `mcps`.
base::Json merge_import_with_cli_args(const base::Json& import_data, const base::Json& cli_args,
                                      const std::optional<std::vector<std::string>>& array_fields = std::nullopt);

}  // namespace rovid_uve
