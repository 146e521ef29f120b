// The console entry of `zid`: installs the logging set-up, loads the root
// command and runs it, and turns a missing packaged style sheet of the
// full-screen front end into reinstall guidance with exit status 1.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.hpp"
#include "rovid_uve/cli/command/run.hpp"

namespace rovid_uve::cli::entrypoint {

// A missing file that names its path.
class MissingFileError : public base::FileNotFoundError {
 public:
  MissingFileError(std::string message, std::string filename)
      : base::FileNotFoundError(std::move(message)), filename_(std::move(filename)) {}
  const std::string& filename() const noexcept { return filename_; }

 private:
  std::string filename_;
};

// The path a file-not-found error names; empty when it names none.
std::string filename_of(const base::FileNotFoundError& error);

// Whether the error means a missing packaged style sheet: a file name ending
// in ".tcss" that contains "rovid_uve", "cli", "slash" and "tui", else a
// message containing ".tcss" and "rovid_uve".
bool is_missing_tcss_asset(const base::FileNotFoundError& error);

// The seven lines of reinstall guidance, naming the file (else the message).
void print_missing_tcss_guidance(const base::FileNotFoundError& error, std::ostream& err);

struct EntryOptions {
  RunOptions run;
  // Loads the root command; the program's own unless replaced (tests).
  std::function<const Command&()> load_cli_main;
};

// Runs `zid` with the program's arguments (without the program name) and
// returns the exit status.
int main(const std::vector<std::string>& args, EntryOptions options = {});

}  // namespace rovid_uve::cli::entrypoint
