#include "rovid_uve/cli/prompts.hpp"

#include <istream>
#include <ostream>

#include "rovid_uve/cli/command/errors.hpp"

namespace rovid_uve::cli {

namespace {

console::IOStreams& streams(const PromptOptions& options) {
  if (options.io) return *options.io;
  static thread_local std::shared_ptr<console::IOStreams> held;
  held = console::process_io();
  return *held;
}

// One line of input without its line break; Abort at end of input.
std::string read_answer(console::IOStreams& io) {
  std::string line;
  if (!std::getline(io.in(), line)) {
    io.in().clear();
    io.out() << '\n' << std::flush;
    throw Abort();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string lower_trimmed(std::string_view text) {
  constexpr std::string_view ws = " \t";
  const auto b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  text = text.substr(b, text.find_last_not_of(ws) - b + 1);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool confirm(std::string_view text, bool default_value, const PromptOptions& options) {
  console::IOStreams& io = streams(options);
  const std::string prompt = std::string(text) + (default_value ? " [Y/n]: " : " [y/N]: ");
  for (;;) {
    io.out() << prompt << std::flush;
    const std::string answer = lower_trimmed(read_answer(io));
    if (answer.empty()) return default_value;
    if (answer == "y" || answer == "yes") return true;
    if (answer == "n" || answer == "no") return false;
    io.err() << "Error: invalid input\n" << std::flush;
  }
}

}  // namespace rovid_uve::cli
