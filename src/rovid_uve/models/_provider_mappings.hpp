// How a model provider maps to the driver that serves it and to a default
// base URL for local execution.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace rovid_uve {

// The configuration of one provider; built without any checks.
struct ProviderConfig {
  ProviderConfig(std::string provider, std::string driver_name, std::optional<std::string> url = std::nullopt)
      : name(std::move(provider)), driver(std::move(driver_name)), base_url(std::move(url)) {}

  std::string name;    // as in model ids, e.g. "deepinfra"
  std::string driver;  // driver name in the language-model catalogue
  std::optional<std::string> base_url;

  friend bool operator==(const ProviderConfig&, const ProviderConfig&) = default;
};

// Provider name -> configuration, in order; only providers served by
// another driver (or with a default base URL) have an entry.
const std::array<ProviderConfig, 3>& PROVIDERS();

// The provider's entry (exact, case-sensitive name), or null.
const ProviderConfig* find_provider(std::string_view provider);

// The driver of a provider; a provider without an entry is its own driver.
std::string get_driver(std::string_view provider);

// The provider's default base URL for local execution, or none.
std::optional<std::string> get_base_url(std::string_view provider);

inline constexpr std::array<std::string_view, 4> kProviderMappingsExports = {
    "PROVIDERS", "ProviderConfig", "get_driver", "get_base_url"};

}  // namespace rovid_uve
