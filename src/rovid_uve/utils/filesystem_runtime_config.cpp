#include "rovid_uve/utils/filesystem_runtime_config.hpp"
#include "rovid_uve/utils/detail/filesystem_runtime_config_internal.hpp"

#include <algorithm>

#include "base/errors.hpp"

namespace rovid_uve {
namespace {

bool is_known(const ConfigKeyInput& key) {
  return key.is_text() && std::find(KNOWN_TOP_LEVEL_KEYS.begin(), KNOWN_TOP_LEVEL_KEYS.end(),
                                    key.text()) != KNOWN_TOP_LEVEL_KEYS.end();
}

}  // namespace

void _validate_filesystem_env_block(const RuntimeConfigValue& filesystem, const std::string& context_prefix) {
  if (!filesystem.is_mapping()) {
    throw base::ValueError(context_prefix + "['filesystem'] must be a mapping/object");
  }
  const RuntimeConfigDict block = filesystem.as_map();
  if (block.find("secret_env") != nullptr) {
    throw base::ValueError(context_prefix +
                           "['filesystem']['secret_env'] is not supported in runtime_config");
  }
  const RuntimeConfigValue* env = block.find("env");
  if (env == nullptr || env->is_null()) return;
  const std::string env_message =
      context_prefix + "['filesystem']['env'] must be a mapping of string keys to string values";
  if (!env->is_mapping()) throw base::ValueError(env_message);
  for (const auto& [key, value] : env->as_map()) {
    if (!key.is_text() || value.is_keyed_map() || !value.json().is_string()) {
      throw base::ValueError(env_message);
    }
  }
}

void _validate_optional_filesystem(const RuntimeConfigValue* filesystem, const std::string& context_prefix) {
  if (filesystem == nullptr || filesystem->is_null()) return;
  if (!filesystem->is_keyed_map() && filesystem->json().is_boolean()) return;
  _validate_filesystem_env_block(*filesystem, context_prefix);
}

std::optional<RuntimeConfigDict> validate_runtime_filesystem_env(const std::optional<RuntimeConfigDict>& runtime_config) {
  if (!runtime_config) return std::nullopt;
  RuntimeConfigDict result = *runtime_config;
  _validate_optional_filesystem(result.find("filesystem"), "runtime_config");
  if (const RuntimeConfigValue* agent_config = result.find("agent_config");
      agent_config != nullptr && agent_config->is_mapping()) {
    const RuntimeConfigDict config = agent_config->as_map();
    _validate_optional_filesystem(config.find("filesystem"), "runtime_config['agent_config']");
  }
  for (const auto& [key, value] : result) {
    if (is_known(key) || !value.is_mapping()) continue;
    const RuntimeConfigDict block = value.as_map();
    _validate_optional_filesystem(block.find("filesystem"), "runtime_config[" + key.repr() + "]");
  }
  return result;
}

std::optional<base::Json> validate_runtime_filesystem_env(const std::optional<base::Json>& runtime_config) {
  if (!runtime_config || runtime_config->is_null()) return std::nullopt;
  validate_runtime_filesystem_env(std::optional<RuntimeConfigDict>(RuntimeConfigDict::from_json(*runtime_config)));
  return *runtime_config;
}

}  // namespace rovid_uve
