// Loading a ".env" file into the process environment.
//
// Lines are NAME=VALUE, optionally preceded by "export "; blank lines and
// lines starting with "#" are skipped. A value may be bare (a " #" starts a
// comment, surrounding blanks are dropped), in single quotes (taken as is) or
// in double quotes (\n, \t, \r, \", \\ are unescaped). A line that is not an
// assignment is skipped. A variable already set is never overridden.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rovid_uve::dotenv {

// The assignments of a file's text, in order.
std::vector<std::pair<std::string, std::string>> parse(std::string_view text);

// Sets every variable of the file that is not set yet. A missing or unreadable
// file is skipped silently. Returns whether a file was read.
bool load(const std::filesystem::path& file);

// The ".env" file in the package's own directory: the folder of the program
// that carries the library (not the working directory).
std::filesystem::path package_env_file();

}  // namespace rovid_uve::dotenv
