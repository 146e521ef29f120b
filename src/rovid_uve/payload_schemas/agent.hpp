// Import field rules of agents: for each field of an imported agent
// definition, whether it is carried into a create or update request, and
// whether it is sanitised first. Fields the table does not name are carried
// over unchanged.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace rovid_uve {

// The operation an import feeds: "create" or "update" (other texts match
// neither).
using AgentImportOperation = std::string_view;

// The rule for one field. Immutable.
struct FieldRule {
  const bool server_only = false;            // set by the server alone; never carried over
  const bool cli_managed_create = false;     // set by the command line on create
  const bool cli_managed_update = false;     // set by the command line on update
  const bool requires_sanitization = false;  // carried over only after sanitising

  friend constexpr bool operator==(const FieldRule&, const FieldRule&) = default;
};

// The plan for one field. Immutable.
struct ImportFieldPlan {
  const bool copy;
  const bool sanitize = false;

  friend constexpr bool operator==(const ImportFieldPlan&, const ImportFieldPlan&) = default;
};

// The rule of every field the table does not name.
inline constexpr FieldRule DEFAULT_RULE{};

namespace import_rules_detail {
inline constexpr FieldRule kServerOnly{.server_only = true};
inline constexpr FieldRule kCliManaged{.cli_managed_create = true, .cli_managed_update = true};
inline constexpr FieldRule kSanitize{.requires_sanitization = true};
}  // namespace import_rules_detail

// Field name -> rule, in this order.
inline constexpr std::array<std::pair<std::string_view, FieldRule>, 18> AGENT_FIELD_RULES = {{
    {"id", import_rules_detail::kServerOnly},
    {"created_at", import_rules_detail::kServerOnly},
    {"updated_at", import_rules_detail::kServerOnly},
    {"deleted_at", import_rules_detail::kServerOnly},
    {"success", import_rules_detail::kServerOnly},
    {"message", import_rules_detail::kServerOnly},
    {"language_model_id", import_rules_detail::kCliManaged},
    {"provider", import_rules_detail::kCliManaged},
    {"model_name", import_rules_detail::kCliManaged},
    {"model", import_rules_detail::kCliManaged},
    {"name", import_rules_detail::kCliManaged},
    {"instruction", import_rules_detail::kCliManaged},
    {"tools", import_rules_detail::kCliManaged},
    {"agents", import_rules_detail::kCliManaged},
    {"mcps", import_rules_detail::kCliManaged},
    {"timeout", import_rules_detail::kCliManaged},
    {"agent_config", import_rules_detail::kSanitize},
    {"guardrail", import_rules_detail::kSanitize},
}};

// The rule of a field (exact, case-sensitive), or DEFAULT_RULE.
const FieldRule& get_field_rule(std::string_view field_name) noexcept;

// Copy or drop, and sanitise or not, for one field under one operation.
ImportFieldPlan get_import_field_plan(std::string_view field_name, AgentImportOperation operation) noexcept;

// A fresh set of the server-only field names.
std::unordered_set<std::string> list_server_only_fields();

}  // namespace rovid_uve
