// The help layout of every command:
//
//   Usage: zid agents list [OPTIONS]
//
//     <help text, paragraphs rewrapped; a paragraph after a "\b" line keeps
//     its own line breaks>
//
//   Options:
//     -o, --output, --view [rich|plain|json|md]
//                                     Output format
//     --help                          Show this message and exit.
//
//   Commands:
//     list  <first line of the command's help>
//
// Options stand in declaration order (short names first within one option),
// hidden options and commands are left out, commands are sorted by name.
// The width is the terminal's, at most 80, less 2, and never below 50.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rovid_uve::cli {

class Context;
struct Command;

// The text width for help at a terminal width.
int help_width(int terminal_width);

// "Usage: <path> [OPTIONS] ..." without a line break.
std::string format_usage(const Context& ctx);

// The whole help, ending with a line break.
std::string format_help(const Context& ctx, int width);

// The first line of a command's help, cut at a word to `limit` characters
// with "..." when longer.
std::string short_help(const Command& command, std::size_t limit);

// Words of `text` wrapped to `width` columns, each line starting with `indent`.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width, std::string_view indent);

}  // namespace rovid_uve::cli
