// Import field rules of agents.
#include <gtest/gtest.h>

#include "rovid_uve/payload_schemas.hpp"
#include "rovid_uve/payload_schemas/agent.hpp"

namespace {

using rovid_uve::ImportFieldPlan;

TEST(ImportFieldRules, Plans) {
  struct Case {
    std::string_view field;
    std::string_view operation;
    ImportFieldPlan plan;
  };
  const ImportFieldPlan drop{.copy = false};
  const ImportFieldPlan copy{.copy = true};
  const ImportFieldPlan sanitize{.copy = true, .sanitize = true};
  const Case cases[] = {
      {"id", "create", drop},          {"id", "update", drop},          {"message", "patch", drop},
      {"name", "create", drop},        {"name", "update", drop},        {"model", "create", drop},
      {"timeout", "update", drop},     {"language_model_id", "create", drop},
      {"name", "patch", copy},         {"tools", "", copy},
      {"agent_config", "create", sanitize}, {"agent_config", "update", sanitize}, {"guardrail", "create", sanitize},
      {"guardrail", "other", sanitize},
      {"description", "create", copy}, {"ID", "create", copy},         {"Name", "update", copy},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rovid_uve::get_import_field_plan(c.field, c.operation), c.plan) << c.field << " " << c.operation;
  }
  EXPECT_EQ(rovid_uve::AGENT_FIELD_RULES.size(), 18u);
  EXPECT_EQ(rovid_uve::AGENT_FIELD_RULES.front().first, "id");
  EXPECT_EQ(rovid_uve::AGENT_FIELD_RULES.back().first, "guardrail");
  EXPECT_EQ(rovid_uve::get_field_rule("unknown"), rovid_uve::DEFAULT_RULE);
  static_assert(!std::is_copy_assignable_v<ImportFieldPlan>);
  static_assert(ImportFieldPlan{.copy = true} == ImportFieldPlan{.copy = true, .sanitize = false});
  static_assert(rovid_uve::kPayloadSchemasExports.empty());
}

TEST(ImportFieldRules, ServerOnlyFields) {
  auto fields = rovid_uve::list_server_only_fields();
  EXPECT_EQ(fields, (std::unordered_set<std::string>{"id", "created_at", "updated_at", "deleted_at", "success", "message"}));
  fields.insert("name");
  EXPECT_EQ(rovid_uve::list_server_only_fields().size(), 6u);
}

}  // namespace
