#include "rovid_uve/client/detail/agents_import_internal.hpp"

#include <algorithm>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/config/constants.hpp"
#include "rovid_uve/payload_schemas/agent.hpp"
#include "rovid_uve/utils/agent_config.hpp"
#include "rovid_uve/utils/import_export.hpp"
#include "rovid_uve/utils/serialization.hpp"

namespace rovid_uve::agents_detail {

namespace fs = std::filesystem;

namespace {

bool is_sequence_field(std::string_view key) {
  return std::find(kMergedSequenceFields.begin(), kMergedSequenceFields.end(), key) != kMergedSequenceFields.end();
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kRefKeys = {
    {{"tools", "_tool_refs"}, {"agents", "_agent_refs"}, {"mcps", "_mcp_refs"}}};

// merge_import_with_cli_args over caller arguments, which may hold handle
// objects: usable command-line values first (a list combined with the
// file's list, command-line entries first), then the file's other keys.
ArgMap merge_import_with_cli(const base::Json& imported, const ArgMap& cli_args) {
  ArgMap merged;
  for (const auto& [key, value] : cli_args) {
    const auto file_value = imported.find(key);
    const bool in_file = file_value != imported.end();
    if (!value.is_null() && !value.is_empty_list()) {
      const bool array_field = key == "tools" || key == "agents" || key == "mcps";
      if (array_field && in_file && file_value->is_array()) {
        RefList combined = value.items();
        combined.insert(combined.end(), file_value->begin(), file_value->end());
        merged.set(key, std::move(combined));
      } else {
        merged.set(key, value);
      }
    } else if (in_file) {
      merged.set(key, *file_value);
    }
  }
  for (auto it = imported.begin(); it != imported.end(); ++it) {
    if (!merged.contains(it.key())) merged.set(it.key(), it.value());
  }
  return merged;
}

}  // namespace

const std::set<std::string>& server_only_import_fields() {
  static const std::set<std::string> fields = [] {
    std::set<std::string> out;
    for (const auto& name : list_server_only_fields()) out.insert(name);
    out.insert("success");
    out.insert("message");
    return out;
  }();
  return fields;
}

ArgValue normalise_sequence(const ArgValue& value) {
  if (value.is_null() || value.is_list()) return value;
  return ArgValue(value.items());
}

void normalise_sequence_fields(ArgMap& mapping) {
  for (const auto key : kMergedSequenceFields) {
    if (ArgValue* value = mapping.find(key)) *value = normalise_sequence(*value);
  }
}

ArgMap merge_override_maps(const ArgMap& base_values, const ArgMap& extra_values) {
  ArgMap merged;
  for (const ArgMap* source : {&base_values, &extra_values}) {
    for (const auto& [key, value] : *source) {
      if (value.is_null() || value.is_patch_unset()) continue;
      merged.set(key, is_sequence_field(key) ? normalise_sequence(value) : value);
    }
  }
  return merged;
}

ArgMap merge_patch_overrides(const ArgMap& base_values, const ArgMap& extra_values) {
  ArgMap merged;
  for (const ArgMap* source : {&base_values, &extra_values}) {
    for (const auto& [key, value] : *source) {
      if (value.is_patch_unset()) continue;
      merged.set(key, is_sequence_field(key) && !value.is_null() ? normalise_sequence(value) : value);
    }
  }
  return merged;
}

base::Json prepare_agent_metadata(const base::Json& value) {
  if (!value.is_object()) return base::Json{{"type", kDefaultMetadataType}};
  base::Json metadata = value;
  const auto type = metadata.find("type");
  if (type == metadata.end() || !base::py_truthy(*type)) metadata["type"] = kDefaultMetadataType;
  return metadata;
}

base::Json extract_original_refs(const base::Json& raw_definition) {
  base::Json refs = base::Json::object();
  for (const auto& [field, ref_key] : kRefKeys) {
    const auto value = raw_definition.find(std::string(field));
    const bool usable = value != raw_definition.end() && base::py_truthy(*value);
    // A single entry written without a list counts as a one-entry list.
    refs[std::string(field)] = !usable ? base::Json::array() : value->is_array() ? *value : base::Json::array({*value});
  }
  return refs;
}

base::Json load_agent_file_payload(const base::Json& raw_definition, const std::optional<std::string>& model_override) {
  base::Json payload = normalize_agent_config_for_import(convert_export_to_import_format(raw_definition), model_override);
  for (const auto& field : server_only_import_fields()) payload.erase(field);
  return payload;
}

ArgMap build_cli_args(const ArgMap& overrides) {
  ArgMap cli_args;
  for (const auto field : AGENT_CONFIG_FIELDS) {
    const ArgValue* value = overrides.find(field);
    if (value == nullptr || value->is_null()) continue;
    const bool relation = field == "tools" || field == "agents" || field == "mcps";
    cli_args.set(std::string(field), relation ? normalise_sequence(*value) : *value);
  }
  return cli_args;
}

ArgMap build_additional_args(const ArgMap& overrides, const ArgMap& cli_args) {
  ArgMap additional;
  for (const auto& [key, value] : overrides) {
    if (!value.is_null() && !cli_args.contains(key)) additional.set(key, value);
  }
  return additional;
}

void remove_model_fields_if_needed(ArgMap& merged, const ArgMap& overrides) {
  for (const auto key : {"language_model_id", "provider"}) {
    const ArgValue* given = overrides.find(key);
    if (given == nullptr || given->is_null()) merged.erase(key);
  }
}

void set_default_refs(ArgMap& merged, const base::Json& original_refs) {
  for (const auto& [field, ref_key] : kRefKeys) {
    if (!merged.contains(ref_key)) merged.set(std::string(ref_key), original_refs.at(std::string(field)));
  }
}

ArgMap prepare_import_payload(const fs::path& file_path, const ArgMap& overrides, bool drop_model_fields) {
  const ArgMap& overrides_dict = overrides;
  std::error_code ec;
  const auto status = fs::status(file_path, ec);
  if (ec || !fs::exists(status)) {
    throw base::FileNotFoundError("Agent configuration file not found: " + file_path.string());
  }
  if (!fs::is_regular_file(status)) {
    throw base::ValueError("Agent configuration path must point to a file: " + file_path.string());
  }
  const base::Json raw = load_resource_from_file(file_path);
  if (!raw.is_object()) throw base::ValueError("Agent configuration file must contain a mapping/object.");

  const base::Json original_refs = extract_original_refs(raw);
  std::optional<std::string> model_override;
  if (const ArgValue* model = overrides_dict.find("model")) model_override = model->text();
  const base::Json base_payload = load_agent_file_payload(raw, model_override);
  const ArgMap cli_args = build_cli_args(overrides_dict);
  ArgMap merged = merge_import_with_cli(base_payload, cli_args);
  for (const auto& [key, value] : build_additional_args(overrides_dict, cli_args)) merged.set(key, value);
  if (drop_model_fields) remove_model_fields_if_needed(merged, overrides_dict);
  set_default_refs(merged, original_refs);
  normalise_sequence_fields(merged);
  return merged;
}

}  // namespace rovid_uve::agents_detail
