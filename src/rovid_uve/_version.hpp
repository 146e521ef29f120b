// The package version, decided in one place.
//
// The version of the installed build comes first (CMake bakes it in from the
// project's one version declaration). Failing that, the version written in a
// source tree's pyproject.toml two folders above the version module is used;
// failing both, "0.0.0.dev0". The steps of that choice are in
// rovid_uve/detail/version.hpp.
#pragma once

#include <string>

namespace rovid_uve {

// The resolved version, computed once per process.
const std::string& version();

}  // namespace rovid_uve
