// The request records of the agent endpoints and their body builders.
//
//   AgentListParams{.name = "helper", .limit = 20}.to_query_params()
//       -> {"name": "helper", "limit": 20}            (GET /agents/)
//   AgentCreateRequest{.name = "helper", .instruction = "Be brief."}.to_payload()
//       -> the POST /agents/ body
//   AgentUpdateRequest{.description = "new"}.to_payload(current_agent)
//       -> the PUT body, every field the request leaves out repeated from
//          the agent as the platform holds it
//   AgentPatchRequest{.description = base::null}.to_payload()
//       -> {"description": null}                        (PATCH: only what was given)
//
// Builders return a new body on every call and never change the record or
// what it refers to; keys stand in insertion order, which is the order of
// the written JSON object.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/tristate.hpp"
#include "rovid_uve/config/constants.hpp"
#include "rovid_uve/models/constants.hpp"
#include "rovid_uve/payload_schemas/agent.hpp"
#include "rovid_uve/utils/resource_refs.hpp"

namespace rovid_uve {

// References to tools, sub-agents or MCP servers: id texts, handle objects
// with an `id`, or mappings with an "id" entry.
using RefList = std::vector<RefItem>;

// Skill entries: tree-URL texts, {"url": ...} mappings, uploaded skill
// mappings, or skill objects with a `source`.
using SkillsInput = std::vector<RefItem>;

// Filters and paging of the agent listing. Nothing is checked when it is
// built; to_query_params checks the paging values.
struct AgentListParams {
  std::optional<std::string> agent_type;
  std::optional<std::string> framework;
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<long long> limit;
  std::optional<long long> page;
  std::optional<bool> include_deleted;
  std::optional<std::string> created_at_start;
  std::optional<std::string> created_at_end;
  std::optional<std::string> updated_at_start;
  std::optional<std::string> updated_at_end;
  std::optional<bool> sync_langflow_agents;
  // Sent as "metadata.<key>"; entries without a value are skipped.
  std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> metadata;

  // The query of GET /agents/, in the order the platform reads it: the four
  // base filters, limit, page, the two switches ("true"/"false"), the four
  // time stamps, then the metadata entries. ValueError "limit must be
  // between 1 and 100 inclusive" / "page must be >= 1".
  base::Json to_query_params() const;

  // AgentListParams(agent_type=None, ..., metadata=None)
  std::string repr() const;

  friend bool operator==(const AgentListParams&, const AgentListParams&) = default;
};

// A new agent. Only `name` and `instruction` are required.
struct AgentCreateRequest {
  std::string name;
  std::string instruction;
  std::optional<std::string> model = std::string(DEFAULT_MODEL);
  std::optional<std::string> language_model_id;
  std::optional<std::string> provider;
  std::optional<std::string> model_name;
  std::optional<std::string> agent_type = std::string(DEFAULT_AGENT_TYPE);  // sent as "type"
  std::optional<std::string> framework = std::string(DEFAULT_AGENT_FRAMEWORK);
  std::optional<std::string> version = std::string(DEFAULT_AGENT_VERSION);
  std::optional<std::string> account_id;
  std::optional<std::string> description;
  base::Json metadata;  // null: none
  std::optional<RefList> tools;
  base::Json tool_configs;
  std::optional<RefList> agents;
  std::optional<RefList> mcps;
  std::optional<SkillsInput> skills;
  base::Json agent_config;
  // Whole seconds (or a text of digits); ends up as
  // agent_config.timeout_seconds.
  base::Json timeout;
  base::Json a2a_profile;
  // Further body fields, merged last under the import field rules.
  base::Json extras;

  static constexpr auto kFieldNames = std::to_array<std::string_view>({
      "name",         "instruction", "model",    "language_model_id", "provider", "model_name",
      "agent_type",   "framework",   "version",  "account_id",        "description", "metadata",
      "tools",        "tool_configs", "agents",  "mcps",              "skills",   "agent_config",
      "timeout",      "a2a_profile", "extras"});

  // The body of POST /agents/.
  base::Json to_payload() const;
};

// A full replacement of an agent: every field left empty is filled from the
// agent as the platform holds it.
struct AgentUpdateRequest {
  std::optional<std::string> name;
  std::optional<std::string> instruction;
  std::optional<std::string> description;
  std::optional<std::string> model;
  std::optional<std::string> language_model_id;
  std::optional<std::string> provider;
  std::optional<std::string> model_name;
  std::optional<std::string> agent_type;
  std::optional<std::string> framework;
  std::optional<std::string> version;
  std::optional<std::string> account_id;
  base::Json metadata;  // null: keep the stored value
  std::optional<RefList> tools;
  base::Json tool_configs;
  std::optional<RefList> agents;
  std::optional<RefList> mcps;
  std::optional<SkillsInput> skills;
  base::Json agent_config;
  base::Json timeout_seconds;
  base::Json a2a_profile;
  base::Json extras;

  static constexpr auto kFieldNames = std::to_array<std::string_view>({
      "name",       "instruction", "description", "model",        "language_model_id", "provider",
      "model_name", "agent_type",  "framework",   "version",      "account_id",        "metadata",
      "tools",      "tool_configs", "agents",     "mcps",         "skills",            "agent_config",
      "timeout_seconds", "a2a_profile", "extras"});

  // The body of PUT /agents/<id>. `current_agent` is the stored agent (its
  // attributes are read by name; a missing one reads as none).
  base::Json to_payload(const ObjectView* current_agent) const;
};

// A sparse change: only the fields given are sent; a field given as null is
// sent as null.
struct AgentPatchRequest {
  base::Tristate<base::Json> name;
  base::Tristate<base::Json> instruction;
  base::Tristate<base::Json> description;
  base::Tristate<base::Json> language_model_id;
  base::Tristate<base::Json> provider;
  base::Tristate<base::Json> model_name;
  base::Tristate<base::Json> agent_type;  // sent as "type"
  base::Tristate<base::Json> framework;
  base::Tristate<base::Json> version;
  base::Tristate<base::Json> account_id;
  base::Tristate<base::Json> metadata;
  base::Tristate<RefList> tools;
  base::Tristate<base::Json> tool_configs;
  base::Tristate<base::Json> mcp_configs;
  base::Tristate<RefList> agents;
  base::Tristate<RefList> mcps;
  base::Tristate<SkillsInput> skills;
  base::Tristate<base::Json> agent_config;
  base::Tristate<base::Json> timeout;
  base::Tristate<base::Json> a2a_profile;
  base::Tristate<base::Json> extras;

  static constexpr auto kFieldNames = std::to_array<std::string_view>({
      "name",       "instruction", "description", "language_model_id", "provider",    "model_name",
      "agent_type", "framework",   "version",     "account_id",        "metadata",    "tools",
      "tool_configs", "mcp_configs", "agents",    "mcps",              "skills",      "agent_config",
      "timeout",    "a2a_profile", "extras"});

  // The body of PATCH /agents/<id>. ValueError when nothing is given, and
  // for the name, instruction and time-out rules.
  base::Json to_payload() const;
};

// Merges `extra_fields` into `payload` under the import field rules of
// `operation` ("create" or "update"): fields the platform or the request's
// own fields manage are skipped, null values are skipped, agent_config and
// guardrail lose their legacy language-model keys.
void merge_payload_fields(base::Json& payload, const base::Json& extra_fields, AgentImportOperation operation);

struct LanguageModelInputs {
  std::optional<std::string> model;
  std::optional<std::string> language_model_id;
  std::optional<std::string> provider;
  std::optional<std::string> model_name;
  std::optional<std::string> default_provider = std::string(DEFAULT_AGENT_PROVIDER);
  std::optional<std::string> default_model = std::string(DEFAULT_MODEL);
};

// {"language_model_id": ...} when an id is given; otherwise "model_name"
// and "provider" from the model reference ("provider/model" splits at its
// first "/"), the explicit fields and the defaults.
base::Json resolve_language_model_fields(const LanguageModelInputs& inputs);

}  // namespace rovid_uve
