// How an agent operation's arguments, and optionally an agent definition
// file, become one payload for the request builders: override merging,
// the import pipeline, and the small payload steps create, update and
// patch share. Internal to the agent client.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "rovid_uve/client/agent_args.hpp"

namespace rovid_uve::agents_detail {

// The relationship fields whose values are lists.
inline constexpr auto kMergedSequenceFields =
    std::to_array<std::string_view>({"tools", "agents", "mcps", "skills"});
// The metadata type filled in when none is given.
inline constexpr std::string_view kDefaultMetadataType = "custom";
// Fields removed from every imported agent file.
const std::set<std::string>& server_only_import_fields();

// Null stays null, a list stays as it is, any other value becomes a
// one-item list (a text is never split).
ArgValue normalise_sequence(const ArgValue& value);
void normalise_sequence_fields(ArgMap& mapping);

// Base entries, then extras; nulls skipped (never stored, never erasing);
// sequence fields as lists; a later key replaces an earlier one.
ArgMap merge_override_maps(const ArgMap& base_values, const ArgMap& extra_values);
// The same, but a null is stored and replaces, and a not-given marker is
// skipped.
ArgMap merge_patch_overrides(const ArgMap& base_values, const ArgMap& extra_values);

// (known fields, extras) in payload order; nulls dropped unless kept.
template <class Names>
std::pair<ArgMap, ArgMap> split_known_and_extra(const ArgMap& payload, const Names& known_fields,
                                                bool preserve_none = false) {
  ArgMap known;
  ArgMap extras;
  for (const auto& [key, value] : payload) {
    if (value.is_null() && !preserve_none) continue;
    bool is_known = false;
    for (const auto& name : known_fields) is_known = is_known || std::string_view(name) == key;
    (is_known ? known : extras).set(key, value);
  }
  return {std::move(known), std::move(extras)};
}

// A copy of a metadata mapping whose empty `type` becomes "custom"; any
// other value gives {"type": "custom"}.
base::Json prepare_agent_metadata(const base::Json& value);

// The import pipeline: the file (JSON or YAML) in import form, the
// overrides laid over it, the file's own references kept under _tool_refs,
// _agent_refs and _mcp_refs. FileNotFoundError / ValueError for a missing
// path, a folder, or content that is not a mapping.
ArgMap prepare_import_payload(const std::filesystem::path& file_path, const ArgMap& overrides,
                              bool drop_model_fields = false);
base::Json load_agent_file_payload(const base::Json& raw_definition, const std::optional<std::string>& model_override);
base::Json extract_original_refs(const base::Json& raw_definition);
ArgMap build_cli_args(const ArgMap& overrides);
ArgMap build_additional_args(const ArgMap& overrides, const ArgMap& cli_args);
void remove_model_fields_if_needed(ArgMap& merged, const ArgMap& overrides);
void set_default_refs(ArgMap& merged, const base::Json& original_refs);

}  // namespace rovid_uve::agents_detail
