#include "rovid_uve/utils/import_export.hpp"
#include "rovid_uve/utils/detail/import_export_internal.hpp"

#include <algorithm>

#include "rovid_uve/utils/resource_refs.hpp"
#include "rovid_uve/utils/detail/resource_refs_internal.hpp"

namespace rovid_uve {

base::Json extract_ids_from_export(const base::Json& items) {
  base::Json out = base::Json::array();
  if (!items.is_array()) return out;
  for (const auto& item : items) {
    if (auto id = _extract_id_from_item(RefItem(item), true)) out.push_back(*id);
  }
  return out;
}

base::Json flatten_relationships_for_import(const base::Json& data,
                                            const std::vector<std::string>& fields) {
  base::Json out = data;
  if (!out.is_object()) return out;
  for (const auto& field : fields) {
    if (out.contains(field) && out[field].is_array()) {
      out[field] = extract_ids_from_export(out[field]);
    }
  }
  return out;
}

base::Json convert_export_to_import_format(const base::Json& data) {
  return flatten_relationships_for_import(data, {"tools", "agents", "mcps"});
}

std::vector<std::string> _get_default_array_fields() { return {"tools", "agents", "mcps"}; }

bool _should_use_cli_value(const base::Json& cli_value) {
  if (cli_value.is_null()) return false;
  if (cli_value.is_array()) return !cli_value.empty();
  return true;
}

base::Json _handle_array_field_merge(const std::string& key, const base::Json& cli_value,
                                     const base::Json& import_data) {
  const base::Json& imported = import_data.at(key);
  if (!imported.is_array()) return cli_value;
  base::Json combined = base::Json::array();
  // A supplied single value (a text, say) joins the list as one element; it
  // is never split into characters.
  if (cli_value.is_array()) {
    for (const auto& v : cli_value) combined.push_back(v);
  } else {
    combined.push_back(cli_value);
  }
  for (const auto& v : imported) combined.push_back(v);
  return combined;
}

void _merge_cli_values_with_import(base::Json& merged, const base::Json& cli_args,
                                   const base::Json& import_data,
                                   const std::vector<std::string>& array_fields) {
  if (!cli_args.is_object()) return;
  const bool has_import = import_data.is_object();
  for (auto it = cli_args.begin(); it != cli_args.end(); ++it) {
    const std::string& key = it.key();
    const bool imported = has_import && import_data.contains(key);
    if (_should_use_cli_value(it.value())) {
      const bool array_field = std::find(array_fields.begin(), array_fields.end(), key) != array_fields.end();
      merged[key] = array_field && imported ? _handle_array_field_merge(key, it.value(), import_data)
                                            : it.value();
    } else if (imported) {
      merged[key] = import_data.at(key);
    }
  }
}

void _add_import_only_fields(base::Json& merged, const base::Json& import_data) {
  if (!import_data.is_object()) return;
  for (auto it = import_data.begin(); it != import_data.end(); ++it) {
    if (!merged.contains(it.key())) merged[it.key()] = it.value();
  }
}

base::Json merge_import_with_cli_args(const base::Json& import_data, const base::Json& cli_args,
                                      const std::optional<std::vector<std::string>>& array_fields) {
  const std::vector<std::string> fields = array_fields ? *array_fields : _get_default_array_fields();
  base::Json merged = base::Json::object();
  _merge_cli_values_with_import(merged, cli_args, import_data, fields);
  _add_import_only_fields(merged, import_data);
  return merged;
}

}  // namespace rovid_uve
