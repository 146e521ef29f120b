// The models package: the one place from which callers take the data
// records and agent settings: the model reference, provider and model
// constants, file back-end settings and the platform's resource, run and
// schedule records.
//
// In C++ every name is also available directly in namespace rovid_uve; the
// nested namespace rovid_uve::models spells them through the package. Agent,
// Tool and MCP belong to their own packages: asking this package for them
// still works but is deprecated (a DeprecationWarning at run time through
// models_getattr, and [[deprecated]] on the rovid_uve::models aliases). This
// header includes nothing of the agents, tools or MCP packages.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "rovid_uve/models/_validation.hpp"
#include "rovid_uve/models/agent.hpp"
#include "rovid_uve/models/agent_runs.hpp"
#include "rovid_uve/models/common.hpp"
#include "rovid_uve/models/constants.hpp"
#include "rovid_uve/models/filesystem.hpp"
#include "rovid_uve/models/mcp.hpp"
#include "rovid_uve/models/model.hpp"
#include "rovid_uve/models/schedule.hpp"
#include "rovid_uve/models/tool.hpp"
#include "rovid_uve/rovid_uve.hpp"

namespace rovid_uve {

// Each exported name, in export order, with the module path and attribute
// it is bound from.
inline constexpr auto kModelsBindings = std::to_array<LazyImport>({
    {"OpenAI", "rovid_uve.models.constants", "OpenAI"},
    {"Anthropic", "rovid_uve.models.constants", "Anthropic"},
    {"Google", "rovid_uve.models.constants", "Google"},
    {"AzureOpenAI", "rovid_uve.models.constants", "AzureOpenAI"},
    {"DeepInfra", "rovid_uve.models.constants", "DeepInfra"},
    {"DeepSeek", "rovid_uve.models.constants", "DeepSeek"},
    {"Bedrock", "rovid_uve.models.constants", "Bedrock"},
    {"Model", "rovid_uve.models.model", "Model"},
    {"ModelProvider", "rovid_uve.models.constants", "ModelProvider"},
    {"DEFAULT_MODEL", "rovid_uve.models.constants", "DEFAULT_MODEL"},
    {"_validate_model", "rovid_uve.models._validation", "_validate_model"},
    {"convert_model_for_local_execution", "rovid_uve.models._validation", "convert_model_for_local_execution"},
    {"AgentResponse", "rovid_uve.models.agent", "AgentResponse"},
    {"ToolResponse", "rovid_uve.models.tool", "ToolResponse"},
    {"MCPResponse", "rovid_uve.models.mcp", "MCPResponse"},
    {"FilesystemConfig", "rovid_uve.models.filesystem", "FilesystemConfig"},
    {"InMemoryConfig", "rovid_uve.models.filesystem", "InMemoryConfig"},
    {"LocalDiskConfig", "rovid_uve.models.filesystem", "LocalDiskConfig"},
    {"E2BProvider", "rovid_uve.models.filesystem", "E2BProvider"},
    {"OpenSandboxProvider", "rovid_uve.models.filesystem", "OpenSandboxProvider"},
    {"SandboxConfig", "rovid_uve.models.filesystem", "SandboxConfig"},
    {"Agent", "rovid_uve.agents", "Agent"},
    {"Tool", "rovid_uve.tools", "Tool"},
    {"MCP", "rovid_uve.mcps", "MCP"},
    {"LanguageModelResponse", "rovid_uve.models.common", "LanguageModelResponse"},
    {"TTYRenderer", "rovid_uve.models.common", "TTYRenderer"},
    {"RunSummary", "rovid_uve.models.agent_runs", "RunSummary"},
    {"RunsPage", "rovid_uve.models.agent_runs", "RunsPage"},
    {"RunWithOutput", "rovid_uve.models.agent_runs", "RunWithOutput"},
    {"RunOutputChunk", "rovid_uve.models.agent_runs", "RunOutputChunk"},
    {"AgentRunResult", "rovid_uve.models.agent_runs", "AgentRunResult"},
    {"TokenUsage", "rovid_uve.models.agent_runs", "TokenUsage"},
    {"ExecutionStep", "rovid_uve.models.agent_runs", "ExecutionStep"},
    {"ScheduleConfig", "rovid_uve.models.schedule", "ScheduleConfig"},
    {"ScheduleMetadata", "rovid_uve.models.schedule", "ScheduleMetadata"},
    {"ScheduleResponse", "rovid_uve.models.schedule", "ScheduleResponse"},
    {"ScheduleRunResponse", "rovid_uve.models.schedule", "ScheduleRunResponse"},
    {"ScheduleRunOutputChunk", "rovid_uve.models.schedule", "ScheduleRunOutputChunk"},
    {"ScheduleRunResult", "rovid_uve.models.schedule", "ScheduleRunResult"},
});

// The package's export list, in order: the names of the bindings.
inline constexpr std::array<std::string_view, kModelsBindings.size()> kModelsExports = [] {
  std::array<std::string_view, kModelsBindings.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kModelsBindings[i].name;
  return names;
}();

// The names served only through the attribute hook, with their warnings.
struct DeprecatedModelsName {
  std::string_view name;
  std::string_view warning;
};
inline constexpr auto kModelsDeprecatedNames = std::to_array<DeprecatedModelsName>({
    {"Agent", "Importing Agent from rovid_uve.models is deprecated. Use 'from rovid_uve.agents import Agent' "
              "instead. This will be removed in v1.0.0"},
    {"Tool", "Importing Tool from rovid_uve.models is deprecated. Use 'from rovid_uve.tools import Tool' "
             "instead. This will be removed in v1.0.0"},
    {"MCP", "Importing MCP from rovid_uve.models is deprecated. Use 'from rovid_uve.mcps import MCP' "
            "instead. This will be removed in v1.0.0"},
});

// Looks a name up on the package. A bound name gives its binding. "Agent",
// "Tool" and "MCP" (exact case) first warn (DeprecationWarning, on every
// request; nothing is remembered), then give their own package's class.
// Anything else throws base::AttributeError
// "module 'rovid_uve.models' has no attribute '<name>'".
const LazyImport& models_getattr(std::string_view name);

// Every exported name at once, in export order, each through models_getattr
// (so the three deprecated names warn once each).
std::vector<const LazyImport*> models_import_all();

namespace models {

using rovid_uve::OpenAI;
using rovid_uve::Anthropic;
using rovid_uve::Google;
using rovid_uve::AzureOpenAI;
using rovid_uve::DeepInfra;
using rovid_uve::DeepSeek;
using rovid_uve::Bedrock;
using rovid_uve::Model;
using rovid_uve::ModelProvider;
using rovid_uve::DEFAULT_MODEL;
using rovid_uve::_validate_model;
using rovid_uve::convert_model_for_local_execution;
using rovid_uve::AgentResponse;
using rovid_uve::ToolResponse;
using rovid_uve::MCPResponse;
using rovid_uve::FilesystemConfig;
using rovid_uve::InMemoryConfig;
using rovid_uve::LocalDiskConfig;
using rovid_uve::E2BProvider;
using rovid_uve::OpenSandboxProvider;
using rovid_uve::SandboxConfig;
using rovid_uve::LanguageModelResponse;
using rovid_uve::TTYRenderer;
using rovid_uve::RunSummary;
using rovid_uve::RunsPage;
using rovid_uve::RunWithOutput;
using rovid_uve::RunOutputChunk;
using rovid_uve::AgentRunResult;
using rovid_uve::TokenUsage;
using rovid_uve::ExecutionStep;
using rovid_uve::ScheduleConfig;
using rovid_uve::ScheduleMetadata;
using rovid_uve::ScheduleResponse;
using rovid_uve::ScheduleRunResponse;
using rovid_uve::ScheduleRunOutputChunk;
using rovid_uve::ScheduleRunResult;

using Agent [[deprecated("Importing Agent from rovid_uve.models is deprecated. Use 'from rovid_uve.agents import "
                         "Agent' instead. This will be removed in v1.0.0")]] = rovid_uve::Agent;
using Tool [[deprecated("Importing Tool from rovid_uve.models is deprecated. Use 'from rovid_uve.tools import "
                        "Tool' instead. This will be removed in v1.0.0")]] = rovid_uve::Tool;
using MCP [[deprecated("Importing MCP from rovid_uve.models is deprecated. Use 'from rovid_uve.mcps import MCP' "
                       "instead. This will be removed in v1.0.0")]] = rovid_uve::MCP;

}  // namespace models
}  // namespace rovid_uve
