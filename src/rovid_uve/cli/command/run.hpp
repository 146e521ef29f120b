// Running a command tree on a command line, and one command from another.
//
// run_command() tokenises the words with the argument parser, then walks
// the chosen commands from the root down. For each: eager options (--help,
// --version) act first; every option is converted and checked (choices,
// numbers), stored into the parameter struct and handed to its callback,
// given options first in the order they first stand on the line, then the
// rest in declaration order; then the handler runs, with the subcommand it
// leads to recorded in the context. A subcommand's options are therefore
// processed after its parent's handler, and of two options writing the same
// key the later on the line wins.
//
// It is the one place that maps failures to exit statuses (errors.hpp);
// every other failure passes through to the caller.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rovid_uve/cli/command/command.hpp"

namespace rovid_uve::cli {

struct RunOptions {
  std::shared_ptr<console::IOStreams> io;  // default: the process's
  std::string prog_name = "zid";
  std::shared_ptr<ContextObject> obj;      // the invocation's object, if it brings one
};

// Runs `root` on `args` (without the program name) and returns the exit status.
int run_command(const Command& root, const std::vector<std::string>& args, RunOptions options = {});

// Runs `command` from inside another command's handler: the options keep
// their defaults except what `overrides` sets, no option callback runs, and
// failures (exit requests included) reach the caller instead of ending the
// process.
template <class P>
void invoke(Context& ctx, const Command& command, const std::function<void(P&)>& overrides = {}) {
  Context child(command, command.name, &ctx, ctx.io_ptr());
  child.obj = ctx.obj;
  std::any params = command.make_params ? command.make_params() : std::any{};
  P* typed = std::any_cast<P>(&params);
  if (!typed) throw base::TypeError("invoke: '" + command.name + "' takes other parameters");
  if (overrides) overrides(*typed);
  if (command.handler) command.handler(child, params);
}

}  // namespace rovid_uve::cli
