// File helpers: whole-file reads and atomic writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace base::fs {

// Reads a whole file as bytes. A missing file throws FileNotFoundError, any
// other failure OSError; both name the path.
std::string read_file(const std::filesystem::path& path);

// Writes a file atomically: the bytes go to a temporary file in the same
// folder (name + ".tmp" + a unique suffix), are flushed to disk, and the
// temporary file is renamed over the target. A failure leaves any existing
// file as it was and removes the temporary file. `mode` sets the permission
// bits of the new file (default: 0666 less the umask, as for any new file).
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       std::optional<unsigned> mode = std::nullopt);

// A POSIX path text the way a pure path type spells it: repeated separators
// and "." parts dropped, no trailing separator, "." for nothing
// ("docs//a/./" is "docs/a"); ".." parts stay, and a leading "//" (exactly
// two) is kept, as POSIX allows. Nothing is looked up on disk.
std::string normal_path_text(std::string_view path);

// A leading "~" or "~user" replaced by that home directory, as a path type
// expands it: "~" is $HOME (or, without it, the account's home), "~user"
// that user's home; trailing separators of the home go ("" stands for "/").
// Throws RuntimeError("Could not determine home directory.") when there is
// none. Any other path is returned as it is.
std::filesystem::path expand_user(std::string_view path);

}  // namespace base::fs
