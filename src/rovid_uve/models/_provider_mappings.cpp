#include "rovid_uve/models/_provider_mappings.hpp"

namespace rovid_uve {

const std::array<ProviderConfig, 3>& PROVIDERS() {
  static const std::array<ProviderConfig, 3> providers = {
      ProviderConfig("deepinfra", "openai-compatible", "https://api.deepinfra.com/v1/openai"),
      ProviderConfig("deepseek", "openai-compatible", "https://api.deepseek.com"),
      ProviderConfig("custom", "openai-compatible", std::nullopt),
  };
  return providers;
}

const ProviderConfig* find_provider(std::string_view provider) {
  for (const auto& entry : PROVIDERS()) {
    if (entry.name == provider) return &entry;
  }
  return nullptr;
}

std::string get_driver(std::string_view provider) {
  const auto* entry = find_provider(provider);
  return entry ? entry->driver : std::string(provider);
}

std::optional<std::string> get_base_url(std::string_view provider) {
  const auto* entry = find_provider(provider);
  return entry ? entry->base_url : std::nullopt;
}

}  // namespace rovid_uve
