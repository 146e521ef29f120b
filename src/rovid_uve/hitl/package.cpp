#include <map>
#include <mutex>
#include <string>

#include "base/errors.hpp"
#include "rovid_uve/hitl.hpp"
#include "rovid_uve/hitl/detail/local_runtime_internal.hpp"

namespace rovid_uve {

namespace {
struct Package {
  std::mutex mutex;
  std::map<std::string, zid_runtime::Symbol, std::less<>> names;
};

Package& package() {
  static Package p;
  return p;
}
}  // namespace

zid_runtime::Symbol hitl_getattr(std::string_view name) {
  Package& p = package();
  std::lock_guard lock(p.mutex);
  if (auto it = p.names.find(name); it != p.names.end()) return it->second;
  zid_runtime::Symbol symbol;
  if (name == "LocalPromptHandler") {
    detail::local_module().load();
    symbol = std::make_shared<const LocalPromptHandlerClass>("LocalPromptHandler");
  } else if (name == "ExternalWaiterPromptHandler") {
    detail::external_module().load();
    symbol = std::make_shared<const ExternalWaiterPromptHandlerClass>("ExternalWaiterPromptHandler");
  } else {
    throw base::AttributeError("module 'rovid_uve.hitl' has no attribute '" + std::string(name) + "'");
  }
  p.names.emplace(std::string(name), symbol);
  return symbol;
}

namespace testing {
void reset_hitl_package() {
  {
    std::lock_guard lock(package().mutex);
    package().names.clear();
  }
  detail::local_module().reset();
  detail::external_module().reset();
}

int hitl_module_loads(std::string_view module) {
  return module == "local" ? detail::local_module().loads() : detail::external_module().loads();
}
}  // namespace testing

}  // namespace rovid_uve
