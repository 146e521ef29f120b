// Questions asked on the command line's streams: yes/no confirmation, text
// with a default, hidden input, a numbered choice, a single key, and text
// edited in the user's editor.
//
// On a terminal the keys are read one at a time (the terminal's mode is
// put back afterwards): Ctrl+C stops the command with Abort ("Aborted!"),
// and so does Ctrl+D on an empty answer. Elsewhere lines are read from the
// input stream, and its end is an Abort as well.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/io.hpp"
#include "console/terminal_input.hpp"

namespace rovid_uve::cli {

struct PromptOptions {
  // Streams to ask on; the process's when null.
  console::IOStreams* io = nullptr;
  // The terminal the keys come from. Unset: standard input when the
  // process's streams are the terminal's; -1: none (read lines).
  std::optional<int> terminal_fd;
};

// "<text> [y/N]: " (or "[Y/n]" when the default is yes); "y"/"yes" and
// "n"/"no" in any case answer, an empty line takes the default, anything
// else prints "Error: invalid input" (on the output, like the question) and
// asks again.
bool confirm(std::string_view text, bool default_value = false, const PromptOptions& options = {});

// "<text> [<default>]: " (or "<text>: "); an empty answer takes the
// default, and without one the question is asked again.
std::string prompt_text(std::string_view text, const std::optional<std::string>& default_value = std::nullopt,
                        const PromptOptions& options = {});

// "<text>: " with nothing of the answer shown.
std::string prompt_hidden(std::string_view text, const PromptOptions& options = {});

// One line after `prompt` exactly as it is typed (an empty line included,
// blanks kept), shown or hidden.
std::string prompt_line(std::string_view prompt, bool hidden = false, const PromptOptions& options = {});

// The choices numbered from 1, then "<text> [<default>]: "; the index of the
// chosen one (from 0). Answers out of range are asked again.
std::size_t prompt_choice(std::string_view text, const std::vector<std::string>& choices,
                          std::size_t default_index = 0, const PromptOptions& options = {});

// One key from the terminal (Abort when there is none or on Ctrl+C).
console::Key read_single_key(const PromptOptions& options = {});

// Opens `text` in $VISUAL, else $EDITOR, else vi, on a new owner-only
// temporary file (removed afterwards) and returns what was saved.
// CommandError when the editor cannot run or fails.
std::string edit_in_editor(const std::string& text, std::string_view suffix = ".txt");

}  // namespace rovid_uve::cli
