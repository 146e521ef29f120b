// The package root: the version and the seven public names.
//
// This header is deliberately light: it declares the public classes but
// includes none of their (heavy) definitions. Include the header of the name
// you use (rovid_uve/client.hpp, rovid_uve/agents.hpp, ...), or
// rovid_uve/all.hpp for every public name at once.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "rovid_uve/_version.hpp"

namespace rovid_uve {

class Client;
class Agent;
class Tool;
class MCP;
class ZIDError;
class LiveKitAudioSession;

// The package's public names, in their declared order.
inline constexpr auto kPublicNames = std::to_array<std::string_view>({
    "Client", "Agent", "Tool", "MCP", "ZIDError", "LiveKitAudioSession", "__version__"});

// Where each public class is defined: module path and attribute name.
struct LazyImport {
  std::string_view name;
  std::string_view module;
  std::string_view attribute;
};

inline constexpr auto kLazyImports = std::to_array<LazyImport>({
    {"Client", "rovid_uve.client", "Client"},
    {"Agent", "rovid_uve.agents", "Agent"},
    {"Tool", "rovid_uve.tools", "Tool"},
    {"MCP", "rovid_uve.mcps", "MCP"},
    {"ZIDError", "rovid_uve.exceptions", "ZIDError"},
    {"LiveKitAudioSession", "rovid_uve.audio_interface", "LiveKitAudioSession"},
});

// The package listing: the public names sorted by code point.
std::vector<std::string> package_dir();

// Looks a public name up. "__version__" resolves to the version module; any
// other name that is not public throws AttributeError with
// "module 'rovid_uve' has no attribute 'Foo'".
const LazyImport& package_getattr(std::string_view name);

}  // namespace rovid_uve
