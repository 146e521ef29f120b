// The steps of the agent client's operations: language-model resolution,
// reference resolution and the checks before a write. Internal to the SDK;
// tests reach them on purpose.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/client/agent_args.hpp"
#include "rovid_uve/client/agents.hpp"

namespace rovid_uve::detail {

// ---- Language models ----

// The rows without an account (the platform's seeded models); a row that
// is not a mapping is skipped with a warning.
std::vector<base::Json> seeded_language_models(const std::vector<base::Json>& models);
std::optional<std::string> find_exact_model_match(std::string_view model_str, const std::vector<base::Json>& models);
std::optional<std::string> try_resolve_with_driver_mapping(std::string_view model_str,
                                                           const std::vector<base::Json>& models);
// The seeded model's id, or nothing. A failing list request is logged and
// swallowed with `suppress_errors`, else passed on.
std::optional<std::string> resolve_language_model_id(AgentClient& client, const std::optional<std::string>& model_str,
                                                     bool suppress_errors = true);

// (the model's id, or the value itself; its hyperparameters) — a Model with
// local settings warns that they stay local.
std::pair<ArgValue, base::Json> unwrap_model_object(const ArgValue& resolved_model);

struct ModelSelection {
  ArgValue model;
  base::Json language_model_id;  // null: none
  base::Json provider;
  base::Json model_name;
  base::Json hyperparameters;
};
base::Json resolve_explicit_language_model_id(AgentClient& client, const ArgValue& resolved_model, ArgMap& known,
                                              bool model_is_explicit);
ModelSelection process_model_fields(AgentClient& client, const ArgValue& resolved_model, ArgMap& known,
                                    bool model_is_explicit);
// A copy of the configuration whose lm_hyperparameters are the given ones.
base::Json merge_remote_model_hyperparameters(const base::Json& agent_config, const base::Json& hyperparameters);
void resolve_update_model_fields(AgentClient& client, ArgMap& known);
base::Json resolve_patch_model_fields(AgentClient& client, ArgMap& known);

// ---- References ----

// How one kind of resource is looked up: by id (throws when there is none)
// and by name (the resources whose name contains the text), each found
// resource given as (id, name).
struct ResourceLookup {
  std::function<void(const std::string&)> fetch_by_id;
  std::function<std::vector<std::pair<base::Json, base::Json>>(const std::string&)> find_by_name;
  std::string label;         // "Tool"
  std::string plural_label;  // "tools"
};

// The fallback references of an agent file, consumed one per nameless entry.
class FallbackCursor {
 public:
  explicit FallbackCursor(RefList references) : references_(std::move(references)) {}
  const RefItem* next() { return position_ < references_.size() ? &references_[position_++] : nullptr; }

 private:
  RefList references_;
  std::size_t position_ = 0;
};

std::string coerce_reference_value(const RefItem& entry);
std::pair<base::Json, base::Json> normalise_reference_entry(const RefItem& entry, FallbackCursor* fallback);
std::optional<std::vector<std::string>> resolve_resource_ids(const std::optional<RefList>& items,
                                                             const std::optional<RefList>& references,
                                                             const ResourceLookup& lookup);
// Takes tools, agents and mcps out of `known` and the file's fallback
// references out of `extras`, and resolves each list to ids (none stays
// none).
using IdList = std::optional<std::vector<std::string>>;
std::tuple<IdList, IdList, IdList> resolve_all_resources(AgentClient& client, ArgMap& known, ArgMap& extras);
ResourceLookup agent_lookup(AgentClient& client);
ResourceLookup tool_lookup(AgentClient& client);
ResourceLookup mcp_lookup(AgentClient& client);
// (name, instruction), both removed from `known` and checked.
std::pair<std::string, std::string> validate_agent_basics(ArgMap& known);

}  // namespace rovid_uve::detail
