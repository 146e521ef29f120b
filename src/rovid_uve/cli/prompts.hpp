// Questions asked on the command line's streams: yes/no confirmation, text
// with a default, hidden input and a numbered choice. End of input or an
// interrupt at a prompt stops the command with Abort ("Aborted!").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/io.hpp"

namespace rovid_uve::cli {

struct PromptOptions {
  // Streams to ask on; the process's when null.
  console::IOStreams* io = nullptr;
};

// "<text> [y/N]: " (or "[Y/n]" when the default is yes); "y"/"yes" and
// "n"/"no" in any case answer, an empty line takes the default, anything
// else prints "Error: invalid input" and asks again.
bool confirm(std::string_view text, bool default_value = false, const PromptOptions& options = {});

}  // namespace rovid_uve::cli
