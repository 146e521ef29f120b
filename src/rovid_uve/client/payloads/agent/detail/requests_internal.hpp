// The services the agent body builders share, and their steps. Internal to
// the agent client and its payloads; tests reach them on purpose.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/client/payloads/agent/requests.hpp"
#include "rovid_uve/utils/resource_object.hpp"

namespace rovid_uve::agent_requests {

// The legacy language-model keys of an agent configuration, never sent
// inside agent_config by the builders.
inline constexpr auto kLmConflictKeys =
    std::to_array<std::string_view>({"lm_base_url", "lm_provider", "lm_name"});
// The configuration keys that carry a time-out.
inline constexpr auto kTimeoutConfigKeys = std::to_array<std::string_view>({"timeout_seconds"});

// The host of the tree URLs that remote skills are named by.
inline constexpr std::string_view kSkillHost = "github.com";

// A deep copy of mappings and lists; any other value as it is.
base::Json copy_structure(const base::Json& value);

// Null for null; otherwise a copy without the legacy language-model keys.
base::Json sanitize_agent_config(const base::Json& agent_config);

// Null when both are null; otherwise the configuration with its time-out
// folded in as a canonical timeout_seconds (one it holds wins).
base::Json merge_timeout_seconds(const base::Json& agent_config, const base::Json& timeout);

// The attribute `name` of `object` as plain data; none (null) when the
// object is missing, lacks it, or holds something callable there.
base::Json read_attribute(const ObjectView* object, std::string_view name);

// Language model of the stored agent: its id, else its legacy lm_provider /
// lm_name, else the package defaults ("openai", "openai/gpt-5-nano").
base::Json existing_language_model_fields(const ObjectView* current_agent);

// ---- Skills ----

// The entries of a dynamic skill value: null gives none, a text or mapping
// one entry, a list its items, any other value one entry.
std::optional<SkillsInput> flatten_skills_input(const base::Json& skills);

// Every entry validated and normalised, duplicates dropped, order kept;
// none only for none. ValueError for a bad entry.
std::optional<base::Json> normalize_skills(const std::optional<SkillsInput>& skills);
base::Json normalize_skill_entry(const RefItem& entry);
void validate_remote_skill_url(std::string_view url);
base::Json normalize_uploaded_skill_entry(const base::Json& entry);
base::Json normalize_uploaded_skill_file(const base::Json& file_payload, std::set<std::string>& seen_relative_paths);
// ("local_root", folder, null) or ("payload", name, [[six file values], ...]).
std::tuple<std::string, base::Json, base::Json> uploaded_skill_dedupe_key(const base::Json& uploaded);

// The configuration to send beside skills: `agent_config` itself without
// skills; otherwise a copy with filesystem support on. ValidationError when
// uploaded skills meet filesystem=false; URL skills override it with a
// UserWarning.
base::Json enforce_filesystem_for_skills(const base::Json& agent_config, const std::optional<base::Json>& skills_payload);
void warn_filesystem_override_for_skills();

// The stored agent's skills in payload form; none when it has none or they
// do not normalise.
std::optional<base::Json> extract_existing_skills(const ObjectView* current_agent);

// ---- Full update ----

base::Json build_base_update_payload(const AgentUpdateRequest& request, const ObjectView* current_agent);
base::Json resolve_update_language_model_fields(const AgentUpdateRequest& request, const ObjectView* current_agent);
base::Json collect_optional_update_fields(const AgentUpdateRequest& request, const ObjectView* current_agent);
base::Json collect_relationship_fields(const AgentUpdateRequest& request, const ObjectView* current_agent);
// The new references' ids when given (an empty list clears), else the
// stored agent's.
std::vector<std::string> resolve_relation_ids(const std::optional<RefList>& new_items, const ObjectView* current_agent,
                                              std::string_view attribute);
std::vector<std::string> extract_existing_ids(const ObjectView* source, std::string_view attribute);
// Ids of the items in order; an empty list for none or anything that is
// not a list.
std::vector<std::string> extract_ids_or_empty(const std::optional<RefList>& items);
std::vector<std::string> extract_ids_or_empty(const base::Json& items);
base::Json resolve_agent_config_update(const AgentUpdateRequest& request, const ObjectView* current_agent);

// ---- Patch ----

// What the patch body gets under agent_config: a value, null, or nothing
// (unset) for no key at all.
base::Tristate<base::Json> resolve_patch_agent_config(const AgentPatchRequest& request,
                                                      const std::optional<base::Json>& skills_payload);
void validate_patch_agent_config_inputs(bool timeout_is_set, const base::Tristate<base::Json>& agent_config_value);

}  // namespace rovid_uve::agent_requests
