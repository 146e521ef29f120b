// Next-step hints that read right where they are shown: "zid <command>" on
// the command line, "/<command>" inside the command palette.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rovid_uve/cli/command/command.hpp"

namespace rovid_uve::cli {

// True while the command palette runs the command: its session is stored,
// non-empty, under "_slash_session" in the command context object. No
// context reads as the command line.
bool in_slash_mode(const Context* ctx = nullptr);

// "zid " + cli_command on the command line, slash_command with a leading
// "/" inside the palette; nothing when the mode's form is absent or empty.
std::optional<std::string> command_hint(const std::optional<std::string>& cli_command,
                                        const std::optional<std::string>& slash_command = std::nullopt,
                                        const Context* ctx = nullptr);

// The command (and description after two blanks) in the hint styles, as
// console markup; nothing when the command is absent or empty.
std::optional<std::string> format_command_hint(const std::optional<std::string>& command,
                                               const std::optional<std::string>& description = std::nullopt);

}  // namespace rovid_uve::cli
