#include "rovid_uve/utils/zid_runtime.hpp"

#include <mutex>

#include "base/pyrepr.hpp"

namespace rovid_uve::zid_runtime {
namespace {

struct Entry {
  ModuleFactory factory;
  std::shared_ptr<const Module> loaded;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Entry, std::less<>> modules;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// Installed itself, or a package above an installed module.
bool is_present(const Registry& reg, std::string_view name) {
  if (reg.modules.count(name)) return true;
  const std::string prefix = std::string(name) + ".";
  auto it = reg.modules.lower_bound(prefix);
  return it != reg.modules.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

Symbol Module::getattr(std::string_view name) const {
  auto it = attributes_.find(name);
  if (it == attributes_.end()) {
    throw base::AttributeError("module " + base::py_repr(name_) + " has no attribute " + base::py_repr(name));
  }
  return it->second;
}

void install_module(std::string name, ModuleFactory factory) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  reg.modules[std::move(name)] = Entry{std::move(factory), nullptr};
}

void install_module(std::shared_ptr<const Module> module) {
  std::string name = module->name();
  install_module(std::move(name), [module] { return module; });
}

void uninstall_module(std::string_view name) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  if (auto it = reg.modules.find(name); it != reg.modules.end()) reg.modules.erase(it);
}

void uninstall_all() {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  reg.modules.clear();
}

std::shared_ptr<const Module> import_module(std::string_view name) {
  auto& reg = registry();
  ModuleFactory factory;
  {
    std::lock_guard lock(reg.mutex);
    // Each package on the path must be there, outermost first.
    for (std::size_t dot = name.find('.');; dot = name.find('.', dot + 1)) {
      const std::string_view prefix = name.substr(0, dot);
      if (!is_present(reg, prefix)) {
        throw ModuleNotFoundError("No module named " + base::py_repr(prefix), std::string(prefix));
      }
      if (dot == std::string_view::npos) break;
    }
    auto it = reg.modules.find(name);
    if (it == reg.modules.end()) {
      // A package that only holds installed modules: an empty module.
      return std::make_shared<const Module>(std::string(name));
    }
    if (it->second.loaded) return it->second.loaded;
    factory = it->second.factory;
  }
  auto module = factory();  // outside the lock: a factory may load other modules
  std::lock_guard lock(reg.mutex);
  if (auto it = reg.modules.find(name); it != reg.modules.end() && !it->second.loaded) it->second.loaded = module;
  return module;
}

}  // namespace rovid_uve::zid_runtime
