#include "rovid_uve/cli/commands.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "base/errors.hpp"
#include "rovid_uve/cli/commands/configure.hpp"

namespace rovid_uve::cli::commands {

namespace {

constexpr std::string_view kPackage = "rovid_uve.cli.commands";

std::shared_ptr<const Module> load_configure() {
  return std::make_shared<const Module>(
      Module{"rovid_uve.cli.commands.configure", {configure_command(), config_group()}});
}

struct Registry {
  std::mutex mutex;
  // Each exported module's loader; none until the module is built in.
  std::map<std::string, Loader, std::less<>> loaders{
      {"agents", nullptr}, {"configure", load_configure},   {"mcps", nullptr},  {"models", nullptr},
      {"tools", nullptr},  {"transcripts", nullptr}, {"update", nullptr}};
  std::map<std::string, std::shared_ptr<const Module>, std::less<>> loaded;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

std::shared_ptr<const Module> get(std::string_view name) {
  Registry& reg = registry();
  Loader loader = nullptr;
  {
    std::lock_guard lock(reg.mutex);
    if (auto it = reg.loaded.find(name); it != reg.loaded.end()) return it->second;
    const auto entry = reg.loaders.find(name);
    if (entry == reg.loaders.end())
      throw base::AttributeError("module '" + std::string(kPackage) + "' has no attribute '" + std::string(name) +
                                 "'");
    loader = entry->second;
  }
  const std::string full_name = std::string(kPackage) + "." + std::string(name);
  if (!loader) throw base::ModuleNotFoundError("No module named '" + full_name + "'");
  std::shared_ptr<const Module> module = loader();
  std::lock_guard lock(reg.mutex);
  return reg.loaded.emplace(std::string(name), std::move(module)).first->second;
}

std::vector<std::string> listing() {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  std::vector<std::string> names(kExports.begin(), kExports.end());
  for (const auto& [name, module] : reg.loaded) names.push_back(name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

void detail::set_loader(std::string_view name, Loader loader) {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  reg.loaders[std::string(name)] = loader;
  if (auto it = reg.loaded.find(name); it != reg.loaded.end()) reg.loaded.erase(it);
}

}  // namespace rovid_uve::cli::commands
