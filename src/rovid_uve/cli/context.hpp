// Common ground of every command: tolerant reads of the command context
// object, the output view, the shared output options and the export format
// of a file name.
//
// The view of a command is the object's "view" entry, else "rich". The root
// command stores its --view there before a subcommand's options are
// processed; a subcommand's -o/--output/--view and --json then write it
// again, in the order they stand on the line, so the later one wins.
#pragma once

#include <any>
#include <filesystem>
#include <string>
#include <string_view>

#include "rovid_uve/cli/command/command.hpp"

namespace rovid_uve::cli {

// The stored value (an empty any for None); null when there is no context,
// the context carries no object, or the key is absent.
const std::any* get_ctx_value(const Context* ctx, std::string_view key);

// The stored value when it is a T; `fallback` when absent. A present None,
// or a value of another type, gives `fallback` too.
template <class T>
T get_ctx_value(const Context* ctx, std::string_view key, T fallback) {
  const std::any* value = get_ctx_value(ctx, key);
  if (!value) return fallback;
  if (const T* typed = std::any_cast<T>(value)) return *typed;
  return fallback;
}

// The view to print in: the non-empty text under "view", else "rich".
std::string get_view(const Context* ctx);

// Callbacks of the output options: store the given view, or "json" when the
// flag is on; nothing when the option was not given.
void set_view(Context& ctx, const ParamValue& value);
void set_json(Context& ctx, const ParamValue& value);

// Adds -o/--output/--view (rich, plain, json or md) and --json to a
// command, in that order. Neither reaches the command's parameters.
void output_flags(Command& command);

// "yaml" when the file name's last extension is .yaml or .yml in any case,
// else "json".
std::string detect_export_format(const std::filesystem::path& file_path);

}  // namespace rovid_uve::cli
