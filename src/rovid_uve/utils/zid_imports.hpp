// Symbols of the local agent runtime library, looked up by name.
//
// The library offers most symbols in two places: its integration package
// (zuz_iradaz.integration...), tried first, and older (legacy) modules as
// fallbacks. A fixed map lists each known symbol's candidate modules; the
// environment variable ROVID_UVE_ZID_IMPORT_MODE (auto, integration, legacy;
// read at every lookup) narrows them. A broken integration module is never
// hidden by a fallback. Nothing is cached here.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rovid_uve/utils/zid_runtime.hpp"

namespace rovid_uve {

inline constexpr std::string_view IMPORT_MODE_ENV_VAR = "ROVID_UVE_ZID_IMPORT_MODE";
inline constexpr auto VALID_IMPORT_MODES = std::to_array<std::string_view>({"auto", "integration", "legacy"});

struct SymbolModules {
  std::string_view symbol;
  std::vector<std::string> candidates;  // in the order they are tried
};

// Every known symbol with its candidate modules.
const std::vector<SymbolModules>& SYMBOL_MODULES();

// The import mode: the variable trimmed and lower-cased, "auto" when unset
// or empty; any other value throws base::ValueError
// "ROVID_UVE_ZID_IMPORT_MODE must be one of: auto, integration, legacy".
std::string get_import_mode();

// The attribute `name` of the first candidate that yields it; otherwise
// base::ImportError "Unable to import '<name>' from any of: <candidates>"
// with the last failure as its cause.
zid_runtime::Symbol import_attr(std::string_view name, const std::vector<std::string>& module_names);

// The runtime symbol of that name, through SYMBOL_MODULES. A name without an
// entry throws base::ImportError "No ZID import mapping registered for '<name>'".
zid_runtime::Symbol import_zid_symbol(std::string_view name);

}  // namespace rovid_uve
