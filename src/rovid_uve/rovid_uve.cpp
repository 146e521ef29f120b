#include "rovid_uve/rovid_uve.hpp"

#include <algorithm>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"

namespace rovid_uve {

std::vector<std::string> package_dir() {
  std::vector<std::string> names(kPublicNames.begin(), kPublicNames.end());
  std::sort(names.begin(), names.end());
  return names;
}

const LazyImport& package_getattr(std::string_view name) {
  static constexpr LazyImport kVersion{"__version__", "rovid_uve._version", "__version__"};
  if (name == "__version__") return kVersion;
  for (const auto& entry : kLazyImports) {
    if (entry.name == name) return entry;
  }
  throw base::AttributeError("module 'rovid_uve' has no attribute " + base::py_repr(name));
}

}  // namespace rovid_uve
