// The steps of a runtime symbol lookup: choosing the candidate modules under
// the import mode, importing one candidate, reading one attribute.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through zid_imports.hpp.
#pragma once

#include <exception>
#include <memory>

#include "rovid_uve/utils/zid_imports.hpp"

namespace rovid_uve {

// The candidates to try under the current mode.
std::vector<std::string> _select_modules(const std::vector<std::string>& module_names);

// "zuz_iradaz.integration" or a module below it (dot boundary, exact case).
bool _is_integration_module(std::string_view module_name);

// Whether the missing module is the candidate itself or a package above it.
bool _is_missing_target_module(std::string_view module_name, const zid_runtime::ModuleNotFoundError& exc);

// One step of a lookup: (value, nothing) or (nothing, the failure).
template <class T>
struct StepResult {
  T value{};
  std::exception_ptr failure;
};

StepResult<std::shared_ptr<const zid_runtime::Module>> _import_module_candidate(std::string_view module_name);
StepResult<zid_runtime::Symbol> _get_module_attr(const zid_runtime::Module& module, std::string_view module_name,
                                                 std::string_view name);

}  // namespace rovid_uve
