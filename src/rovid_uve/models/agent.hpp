// The platform's record of one agent, as its REST API returns it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "rovid_uve/models/_fields.hpp"

namespace rovid_uve {

struct AgentResponse {
  std::string id;
  std::string name;
  std::optional<std::string> instruction;
  std::optional<std::string> description;
  std::optional<std::string> type;
  std::optional<std::string> framework;
  std::optional<std::string> version;
  std::optional<std::vector<base::Json>> tools;   // one JSON object each
  std::optional<std::vector<base::Json>> agents;
  std::optional<std::vector<base::Json>> mcps;
  std::optional<std::vector<base::Json>> skills;
  std::optional<base::Json> tool_configs;         // JSON objects
  std::optional<base::Json> mcp_configs;
  std::optional<base::Json> agent_config;
  std::optional<std::int64_t> timeout;
  std::optional<base::Json> metadata;
  std::optional<std::string> language_model_id;
  std::optional<base::Json> a2a_profile;
  std::optional<base::DateTime> created_at;
  std::optional<base::DateTime> updated_at;

  // The fields the object gave, with a value or with null.
  FieldsSet model_fields_set;

  static constexpr auto kFieldNames = std::to_array<std::string_view>({
      "id",           "name",         "instruction",  "description",       "type",
      "framework",    "version",      "tools",        "agents",            "mcps",
      "skills",       "tool_configs", "mcp_configs",  "agent_config",      "timeout",
      "metadata",     "language_model_id", "a2a_profile", "created_at",    "updated_at"});

  // Validates one agent object of the platform; throws
  // base::RecordValidationError naming every failing field.
  static AgentResponse from_json(const base::Json& source);

  // A field by name in JSON form (timestamps as ISO text); null for a field
  // that is null and for a name the record does not have (e.g. "model").
  base::Json get(std::string_view name) const;
};

}  // namespace rovid_uve
