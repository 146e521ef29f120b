#include "rovid_uve/cli/entrypoint.hpp"

#include "rovid_uve/cli/main.hpp"
#include "rovid_uve/runner/logging_config.hpp"

namespace rovid_uve::cli::entrypoint {

std::string filename_of(const base::FileNotFoundError& error) {
  if (const auto* named = dynamic_cast<const MissingFileError*>(&error)) return named->filename();
  return {};
}

bool is_missing_tcss_asset(const base::FileNotFoundError& error) {
  const std::string filename = filename_of(error);
  const std::string_view message = error.message();
  if (filename.ends_with(".tcss") && filename.find("rovid_uve") != std::string::npos &&
      filename.find("cli") != std::string::npos && filename.find("slash") != std::string::npos &&
      filename.find("tui") != std::string::npos)
    return true;
  return message.find(".tcss") != std::string_view::npos && message.find("rovid_uve") != std::string_view::npos;
}

void print_missing_tcss_guidance(const base::FileNotFoundError& error, std::ostream& err) {
  std::string missing = filename_of(error);
  if (missing.empty()) missing = error.message();
  err << "rovid-uve CLI startup failed because a bundled .tcss asset is missing.\n"
      << "Missing file: " << missing << "\n"
      << "This usually means the installed package is incomplete.\n"
      << "Try reinstalling:\n"
      << "  uv tool install --force rovid-uve\n"
      << "  python -m pip install --upgrade --force-reinstall rovid-uve\n"
      << "If this version is broken, install the previous known-good release.\n";
  err.flush();
}

int main(const std::vector<std::string>& args, EntryOptions options) {
  runner::setup_cli_logging();
  if (!options.run.io) options.run.io = console::process_io();
  const Command* root = nullptr;
  try {
    root = options.load_cli_main ? &options.load_cli_main() : &root_command();
  } catch (const base::FileNotFoundError& error) {
    if (!is_missing_tcss_asset(error)) throw;
    print_missing_tcss_guidance(error, options.run.io->err());
    return 1;
  }
  return run_command(*root, args, std::move(options.run));
}

}  // namespace rovid_uve::cli::entrypoint
