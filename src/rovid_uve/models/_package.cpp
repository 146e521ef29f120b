// The models package's attribute hook.
#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/warnings.hpp"
#include "rovid_uve/models.hpp"

namespace rovid_uve {

const LazyImport& models_getattr(std::string_view name) {
  for (const auto& deprecated : kModelsDeprecatedNames) {
    if (deprecated.name != name) continue;
    base::warnings::deprecated(std::string(deprecated.warning), 2);
    // The class of the name's own package (the root's table points there).
    return package_getattr(name);
  }
  for (const auto& binding : kModelsBindings) {
    if (binding.name == name) return binding;
  }
  throw base::AttributeError("module 'rovid_uve.models' has no attribute " + base::py_repr(name));
}

std::vector<const LazyImport*> models_import_all() {
  std::vector<const LazyImport*> names;
  names.reserve(kModelsExports.size());
  for (auto name : kModelsExports) names.push_back(&models_getattr(name));
  return names;
}

}  // namespace rovid_uve
