#include "rovid_uve/config/constants.hpp"

#include <algorithm>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/models/constants.hpp"

namespace rovid_uve {

bool is_reserved_name(std::string_view name) noexcept {
  return std::binary_search(RESERVED_NAMES.begin(), RESERVED_NAMES.end(), name);
}

const std::string& config_constants_getattr(std::string_view name) {
  if (name == "DEFAULT_MODEL" || name == "SDK_DEFAULT_MODEL") {
    // Filled on first read; two first reads at once store the same text.
    static const std::string default_model(DEFAULT_MODEL);
    return default_model;
  }
  throw base::AttributeError("module 'rovid_uve.config.constants' has no attribute " + base::py_repr(name));
}

}  // namespace rovid_uve
