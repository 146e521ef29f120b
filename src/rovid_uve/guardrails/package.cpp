#include <mutex>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/guardrails.hpp"

namespace rovid_uve {
namespace {

struct Cache {
  std::mutex mutex;
  std::map<std::string, zid_runtime::Symbol, std::less<>> symbols;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

}  // namespace

zid_runtime::Symbol guardrails_getattr(std::string_view name) {
  auto& c = cache();
  {
    std::lock_guard lock(c.mutex);
    if (auto it = c.symbols.find(name); it != c.symbols.end()) return it->second;
  }
  for (const auto& [member, value] : kImportableNames) {
    if (value != name) continue;
    // Loaded outside the lock; two threads loading at once store the same symbol.
    auto symbol = import_zid_symbol(value);
    std::lock_guard lock(c.mutex);
    c.symbols[std::string(name)] = symbol;
    return symbol;
  }
  throw base::AttributeError("module 'rovid_uve.guardrails' has no attribute " + base::py_repr(name));
}

std::map<std::string, zid_runtime::Symbol> guardrails_lazy_imports() {
  auto& c = cache();
  std::lock_guard lock(c.mutex);
  return {c.symbols.begin(), c.symbols.end()};
}

void testing::reset_guardrails_cache() {
  auto& c = cache();
  std::lock_guard lock(c.mutex);
  c.symbols.clear();
}

}  // namespace rovid_uve
