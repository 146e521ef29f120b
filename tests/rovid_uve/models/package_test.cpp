// The models package facade: export list, bindings and the deprecated names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "base/errors.hpp"
#include "base/fs.hpp"
#include "base/warnings.hpp"
#include "rovid_uve/models.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::warnings::Category;

std::string warning_for(const std::string& name, const std::string& package) {
  return "Importing " + name + " from rovid_uve.models is deprecated. Use 'from " + package + " import " + name +
         "' instead. This will be removed in v1.0.0";
}

TEST(ModelsPackage, ExportsAndBindings) {
  const std::vector<std::string_view> expected = {
      "OpenAI",           "Anthropic",        "Google",
      "AzureOpenAI",      "DeepInfra",        "DeepSeek",
      "Bedrock",          "Model",            "ModelProvider",
      "DEFAULT_MODEL",    "_validate_model",  "convert_model_for_local_execution",
      "AgentResponse",    "ToolResponse",     "MCPResponse",
      "FilesystemConfig", "InMemoryConfig",   "LocalDiskConfig",
      "E2BProvider",      "OpenSandboxProvider", "SandboxConfig",
      "Agent",            "Tool",             "MCP",
      "LanguageModelResponse", "TTYRenderer", "RunSummary",
      "RunsPage",         "RunWithOutput",    "RunOutputChunk",
      "AgentRunResult",   "TokenUsage",       "ExecutionStep",
      "ScheduleConfig",   "ScheduleMetadata", "ScheduleResponse",
      "ScheduleRunResponse", "ScheduleRunOutputChunk", "ScheduleRunResult"};
  EXPECT_EQ(std::vector<std::string_view>(rovid_uve::kModelsExports.begin(), rovid_uve::kModelsExports.end()),
            expected);
  std::set<std::string_view> modules;
  base::warnings::Capture capture;
  for (std::size_t i = 0; i < rovid_uve::kModelsExports.size(); ++i) {
    const auto& binding = rovid_uve::kModelsBindings[i];
    EXPECT_EQ(binding.name, rovid_uve::kModelsExports[i]);
    EXPECT_EQ(binding.attribute, binding.name);
    if (binding.module.starts_with("rovid_uve.models.")) {
      modules.insert(binding.module);
      EXPECT_EQ(&rovid_uve::models_getattr(binding.name), &binding);
    }
  }
  EXPECT_EQ(modules.size(), 10u);
  EXPECT_EQ(rovid_uve::models_getattr("SandboxConfig").module, "rovid_uve.models.filesystem");
  EXPECT_EQ(rovid_uve::models_getattr("DEFAULT_MODEL").module, "rovid_uve.models.constants");
  EXPECT_EQ(capture.count(Category::Deprecation), 0u);
  // The C++ spellings through the package are the same entities.
  static_assert(std::is_same_v<rovid_uve::models::Model, rovid_uve::Model>);
  static_assert(std::is_same_v<rovid_uve::models::SandboxConfig, rovid_uve::SandboxConfig>);
  static_assert(std::is_same_v<rovid_uve::models::ScheduleRunResult, rovid_uve::ScheduleRunResult>);
  EXPECT_EQ(rovid_uve::models::DEFAULT_MODEL, "openai/gpt-5-nano");
}

TEST(ModelsPackage, DeprecatedNamesWarnEveryTime) {
  const std::pair<const char*, const char*> names[] = {
      {"Agent", "rovid_uve.agents"}, {"Tool", "rovid_uve.tools"}, {"MCP", "rovid_uve.mcps"}};
  for (const auto& [name, package] : names) {
    base::warnings::Capture capture;
    for (int i = 0; i < 2; ++i) {
      const auto& entry = rovid_uve::models_getattr(name);
      EXPECT_EQ(entry.module, package);
      EXPECT_EQ(entry.attribute, name);
    }
    EXPECT_EQ(capture.messages(Category::Deprecation),
              (std::vector<std::string>{warning_for(name, package), warning_for(name, package)}));
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  static_assert(std::is_same_v<rovid_uve::models::Agent, rovid_uve::Agent>);
  static_assert(std::is_same_v<rovid_uve::models::MCP, rovid_uve::MCP>);
#pragma GCC diagnostic pop
}

TEST(ModelsPackage, WildcardImportWarnsOncePerDeprecatedName) {
  base::warnings::Capture capture;
  const auto all = rovid_uve::models_import_all();
  ASSERT_EQ(all.size(), 39u);
  EXPECT_EQ(all[21]->module, "rovid_uve.agents");
  EXPECT_EQ(all[23]->module, "rovid_uve.mcps");
  EXPECT_EQ(capture.messages(Category::Deprecation),
            (std::vector<std::string>{warning_for("Agent", "rovid_uve.agents"), warning_for("Tool", "rovid_uve.tools"),
                                      warning_for("MCP", "rovid_uve.mcps")}));
}

TEST(ModelsPackage, UnknownNames) {
  base::warnings::Capture capture;
  for (const char* name : {"agent", "AGENT", "Foo", "PROVIDERS"}) {
    EXPECT_THAT([&] { rovid_uve::models_getattr(name); },
                ThrowsMessage<base::AttributeError>(
                    StrEq(std::string("module 'rovid_uve.models' has no attribute '") + name + "'"))) << name;
  }
  EXPECT_EQ(capture.count(Category::Deprecation), 0u);
}

TEST(ModelsPackage, LoadsNothingOfTheAgentToolOrMcpPackages) {
  const std::string header = base::fs::read_file(std::string(ZID_TEST_DATA_DIR) + "/../../src/rovid_uve/models.hpp");
  for (const char* package : {"rovid_uve/agents", "rovid_uve/tools", "rovid_uve/mcps"}) {
    EXPECT_EQ(header.find(std::string("#include \"") + package), std::string::npos) << package;
  }
}

}  // namespace
