// The steps of merging an imported definition with command-line values.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through import_export.hpp.
#pragma once

#include "rovid_uve/utils/import_export.hpp"

namespace rovid_uve {

std::vector<std::string> _get_default_array_fields();
bool _should_use_cli_value(const base::Json& cli_value);
base::Json _handle_array_field_merge(const std::string& key, const base::Json& cli_value,
                                     const base::Json& import_data);
void _merge_cli_values_with_import(base::Json& merged, const base::Json& cli_args,
                                   const base::Json& import_data,
                                   const std::vector<std::string>& array_fields);
void _add_import_only_fields(base::Json& merged, const base::Json& import_data);

}  // namespace rovid_uve
