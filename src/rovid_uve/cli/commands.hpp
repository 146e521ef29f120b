// The command package: the command modules that other parts (the palette,
// the root command) take by name, each loaded the first time it is asked for
// and kept from then on.
//
// A module is loaded by its loader in kCommandModuleLoaders (commands.cpp);
// a name whose module is not built into the program yet has no loader, and
// asking for it fails with ModuleNotFoundError as a failed load does (the
// next lookup tries again).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rovid_uve/cli/command/command.hpp"

namespace rovid_uve::cli::commands {

// The names the package offers, in this order.
inline constexpr std::array<std::string_view, 7> kExports = {"agents", "configure",   "mcps",  "models",
                                                             "tools",  "transcripts", "update"};

// What a loaded module holds: its commands (a module may hold none, only helpers).
struct Module {
  std::string name;  // "rovid_uve.cli.commands.agents"
  std::vector<std::shared_ptr<const Command>> commands;
};

using Loader = std::shared_ptr<const Module> (*)();

// The module of that name, loaded once. A name outside kExports (compared
// exactly) is an AttributeError "module 'rovid_uve.cli.commands' has no
// attribute '<name>'"; a failed load passes its failure through.
std::shared_ptr<const Module> get(std::string_view name);

// Every name the package holds now together with kExports, sorted.
std::vector<std::string> listing();

namespace detail {
// Replaces a module's loader and forgets the loaded module (tests).
void set_loader(std::string_view name, Loader loader);
}  // namespace detail

}  // namespace rovid_uve::cli::commands
