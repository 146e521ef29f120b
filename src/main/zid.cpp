// The `zid` program.
#include <exception>
#include <ostream>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "console/io.hpp"
#include "rovid_uve/cli/entrypoint.hpp"

int main(int argc, char** argv) {
  try {
    return rovid_uve::cli::entrypoint::main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    // A failure no command reported itself: its kind and message, status 1.
    console::process_io()->err() << base::describe(error) << std::endl;
    return 1;
  }
}
