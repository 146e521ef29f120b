// The steps behind rovid_uve::version(): where a version can come from and
// how each source is read. Internal; tests point the sources elsewhere.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rovid_uve/_version.hpp"

namespace rovid_uve {

namespace version_resolution {

inline constexpr std::string_view kDistributionName = "rovid-uve";
inline constexpr std::string_view kProjectFileName = "pyproject.toml";
inline constexpr std::string_view kFallbackVersion = "0.0.0.dev0";

// Where a version can come from. The defaults describe this build; tests
// point them elsewhere.
struct Sources {
  // The installed distribution's version; nullopt when it is not installed.
  // Any other failure is thrown and not caught.
  std::function<std::optional<std::string>()> installed;
  // The version module's own file; the project file is looked for two levels up.
  std::filesystem::path module_file;
  // Whether a TOML reader is available at all.
  bool toml_reader = true;
};

Sources default_sources();

std::optional<std::string> try_get_installed_version(const Sources& sources);
std::optional<std::string> try_get_dev_version(const Sources& sources);
std::string get_version(const Sources& sources);

}  // namespace version_resolution

}  // namespace rovid_uve
