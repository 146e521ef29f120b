#include "rovid_uve/utils/zid_imports.hpp"
#include "rovid_uve/utils/detail/zid_imports_internal.hpp"

#include <algorithm>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/utils/pytext.hpp"

namespace rovid_uve {
namespace {

constexpr std::string_view kIntegrationAgent = "zuz_iradaz.integration.agent";
constexpr std::string_view kIntegrationHitl = "zuz_iradaz.integration.hitl";
constexpr std::string_view kIntegrationGuardrails = "zuz_iradaz.integration.guardrails";
constexpr std::string_view kIntegrationPtc = "zuz_iradaz.integration.ptc";
constexpr std::string_view kIntegrationSkills = "zuz_iradaz.integration.skills";
constexpr std::string_view kIntegrationStorage = "zuz_iradaz.integration.storage";
constexpr std::string_view kLegacyPtc = "zuz_iradaz.ptc";
constexpr std::string_view kSchemaHitl = "zuz_iradaz.schema.hitl";
constexpr std::string_view kSchemaStepLimit = "zuz_iradaz.schema.step_limit";

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) text += separator;
    text += parts[i];
  }
  return text;
}

}  // namespace

const std::vector<SymbolModules>& SYMBOL_MODULES() {
  using V = std::vector<std::string>;
  auto two = [](std::string_view a, std::string_view b) { return V{std::string(a), std::string(b)}; };
  static const std::vector<SymbolModules> map = {
      {"LangGraphReactAgent", two(kIntegrationAgent, "zuz_iradaz.agent")},
      {"ApprovalManager", two(kIntegrationHitl, "zuz_iradaz.agent.hitl.manager")},
      {"BasePromptHandler", two(kIntegrationHitl, "zuz_iradaz.agent.hitl.prompt.base")},
      {"ApprovalDecision", two(kIntegrationHitl, kSchemaHitl)},
      {"ApprovalDecisionType", two(kIntegrationHitl, kSchemaHitl)},
      {"ApprovalRequest", two(kIntegrationHitl, kSchemaHitl)},
      {"GuardrailManager", two(kIntegrationGuardrails, "zuz_iradaz.guardrails.manager")},
      {"PhraseMatcherEngine", two(kIntegrationGuardrails, "zuz_iradaz.guardrails.engines.phrase_matcher")},
      {"NemoGuardrailEngine", two(kIntegrationGuardrails, "zuz_iradaz.guardrails.engines.nemo")},
      {"GuardrailMode", two(kIntegrationGuardrails, "zuz_iradaz.guardrails.schemas")},
      {"PromptConfig", two(kIntegrationPtc, kLegacyPtc)},
      {"PTCSandboxConfig", two(kIntegrationPtc, kLegacyPtc)},
      {"PTCCustomToolConfig", two(kIntegrationPtc, kLegacyPtc)},
      {"PTCCustomToolValidationError", two(kIntegrationPtc, kLegacyPtc)},
      {"check_name_collisions", two(kIntegrationPtc, "zuz_iradaz.ptc.custom_tools")},
      {"validate_custom_tool_config", two(kIntegrationPtc, "zuz_iradaz.ptc.custom_tools")},
      {"sanitize_function_name", two(kIntegrationPtc, "zuz_iradaz.ptc.naming")},
      {"file_tool", two(kIntegrationPtc, "zuz_iradaz.ptc.tool_def_helpers")},
      {"package_tool", two(kIntegrationPtc, "zuz_iradaz.ptc.tool_def_helpers")},
      {"Skill", two(kIntegrationSkills, "zuz_iradaz.skills")},
      {"expand_local_skill_path", two(kIntegrationSkills, "zuz_iradaz.skills")},
      {"InMemoryStorageProvider", two(kIntegrationStorage, "zuz_iradaz.storage.providers.memory")},
      {"MinioConfig", two(kIntegrationStorage, "zuz_iradaz.storage.clients.minio_client")},
      {"MinioObjectStorage", two(kIntegrationStorage, "zuz_iradaz.storage.clients.minio_client")},
      {"ObjectStorageProvider", two(kIntegrationStorage, "zuz_iradaz.storage.providers.object_storage")},
      {"ToolOutputConfig", two(kIntegrationStorage, "zuz_iradaz.utils.langgraph.tool_output_management")},
      {"ToolOutputManager", two(kIntegrationStorage, "zuz_iradaz.utils.langgraph.tool_output_management")},
      {"StepLimitConfig", V{std::string(kSchemaStepLimit)}},
  };
  return map;
}

std::string get_import_mode() {
  const std::string raw = base::env::get_or(std::string(IMPORT_MODE_ENV_VAR).c_str(), "auto");
  const std::string mode = pytext::lower(pytext::strip(raw));
  if (mode.empty()) return "auto";
  for (auto valid : VALID_IMPORT_MODES) {
    if (mode == valid) return mode;
  }
  std::vector<std::string> sorted(VALID_IMPORT_MODES.begin(), VALID_IMPORT_MODES.end());
  std::sort(sorted.begin(), sorted.end());
  throw base::ValueError(std::string(IMPORT_MODE_ENV_VAR) + " must be one of: " + join(sorted, ", "));
}

bool _is_integration_module(std::string_view module_name) {
  constexpr std::string_view kPackage = "zuz_iradaz.integration";
  return module_name == kPackage ||
         (module_name.size() > kPackage.size() && module_name.substr(0, kPackage.size()) == kPackage &&
          module_name[kPackage.size()] == '.');
}

std::vector<std::string> _select_modules(const std::vector<std::string>& module_names) {
  const std::string mode = get_import_mode();
  if (mode == "auto") return module_names;
  std::vector<std::string> integration;
  std::vector<std::string> legacy;
  for (const auto& name : module_names) (_is_integration_module(name) ? integration : legacy).push_back(name);
  if (mode == "integration") return integration.empty() ? module_names : integration;
  return legacy.empty() ? module_names : legacy;
}

bool _is_missing_target_module(std::string_view module_name, const zid_runtime::ModuleNotFoundError& exc) {
  const auto& missing = exc.name();
  if (!missing || missing->empty()) return false;
  if (module_name == *missing) return true;
  return module_name.size() > missing->size() && module_name.substr(0, missing->size()) == *missing &&
         module_name[missing->size()] == '.';
}

StepResult<std::shared_ptr<const zid_runtime::Module>> _import_module_candidate(std::string_view module_name) {
  const bool integration = _is_integration_module(module_name);
  try {
    return {zid_runtime::import_module(module_name), nullptr};
  } catch (const zid_runtime::ModuleNotFoundError& e) {
    if (_is_missing_target_module(module_name, e) || !integration) return {nullptr, std::current_exception()};
    throw;
  } catch (const std::exception&) {
    // A fallback module is stepped over whatever its failure; any other
    // failure of an integration module (a ModuleNotFoundError that names no
    // module included) is a real fault and propagates.
    if (!integration) return {nullptr, std::current_exception()};
    throw;
  }
}

StepResult<zid_runtime::Symbol> _get_module_attr(const zid_runtime::Module& module, std::string_view module_name,
                                                 std::string_view name) {
  try {
    return {module.getattr(name), nullptr};
  } catch (const base::AttributeError&) {
    if (_is_integration_module(module_name)) {
      throw base::ImportError(std::string(module_name) + " is present but does not export " + base::py_repr(name),
                              std::current_exception());
    }
    return {nullptr, std::current_exception()};
  }
}

zid_runtime::Symbol import_attr(std::string_view name, const std::vector<std::string>& module_names) {
  std::exception_ptr last_failure;
  const std::vector<std::string> selected = _select_modules(module_names);
  for (const auto& module_name : selected) {
    auto loaded = _import_module_candidate(module_name);
    if (loaded.failure) {
      last_failure = loaded.failure;
      continue;
    }
    auto attr = _get_module_attr(*loaded.value, module_name, name);
    if (!attr.failure) return attr.value;
    last_failure = attr.failure;
  }
  throw base::ImportError("Unable to import " + base::py_repr(name) + " from any of: " + join(selected, ", "),
                          last_failure);
}

zid_runtime::Symbol import_zid_symbol(std::string_view name) {
  for (const auto& entry : SYMBOL_MODULES()) {
    if (entry.symbol == name) return import_attr(name, entry.candidates);
  }
  throw base::ImportError("No ZID import mapping registered for " + base::py_repr(name));
}

}  // namespace rovid_uve
