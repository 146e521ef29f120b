#include "rovid_uve/payload_schemas/agent.hpp"

namespace rovid_uve {

const FieldRule& get_field_rule(std::string_view field_name) noexcept {
  for (const auto& [name, rule] : AGENT_FIELD_RULES) {
    if (name == field_name) return rule;
  }
  return DEFAULT_RULE;
}

ImportFieldPlan get_import_field_plan(std::string_view field_name, AgentImportOperation operation) noexcept {
  const FieldRule& rule = get_field_rule(field_name);
  if (rule.server_only) return ImportFieldPlan{.copy = false};
  if (operation == "create" && rule.cli_managed_create) return ImportFieldPlan{.copy = false};
  if (operation == "update" && rule.cli_managed_update) return ImportFieldPlan{.copy = false};
  return ImportFieldPlan{.copy = true, .sanitize = rule.requires_sanitization};
}

std::unordered_set<std::string> list_server_only_fields() {
  std::unordered_set<std::string> names;
  for (const auto& [name, rule] : AGENT_FIELD_RULES) {
    if (rule.server_only) names.emplace(name);
  }
  return names;
}

}  // namespace rovid_uve
