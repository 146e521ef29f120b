// Input validators for what users type or write into resource definitions:
// names of agents, tools and MCP servers, agent instructions, run time-outs,
// file and directory paths, the platform's API URL and API keys.
//
// Each returns the cleaned value or throws base::ValueError whose message is
// the complete text meant for the user.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace rovid_uve {

namespace validation {
// Names no agent, tool or MCP server may take (compared lower-cased). The
// package's configuration constants keep a different set under the same name.
inline constexpr auto RESERVED_NAMES =
    std::to_array<std::string_view>({"admin", "root", "system", "api", "test", "demo"});
}  // namespace validation

std::string validate_agent_name(const std::optional<std::string>& name);
std::string validate_tool_name(const std::optional<std::string>& name);
std::string validate_mcp_name(const std::optional<std::string>& name);

// The trimmed instruction: 1 to 100,000 characters.
std::string validate_agent_instruction(const std::optional<std::string>& instruction);

// Whole seconds from 1 to 86400, returned unchanged.
std::int64_t validate_timeout(std::int64_t timeout);

// A loosely typed time-out as whole seconds: null gives the default run
// time-out; booleans, integers, floats (truncated) and numeric texts are
// checked with validate_timeout. Texts and other values that cannot be used
// fail with "Invalid timeout value: <value>".
std::int64_t coerce_timeout(const base::Json& value);

// Paths are neither expanded nor made absolute, only spelled the way a path
// type spells them ("" is ".", "a//b/./" is "a/b"). With `must_exist`, the path
// must name an existing regular file (a directory); links are followed.
std::filesystem::path validate_file_path(std::string_view file_path, bool must_exist = true);
std::filesystem::path validate_file_path(const std::filesystem::path& file_path,
                                         bool must_exist = true);
std::filesystem::path validate_directory_path(std::string_view dir_path, bool must_exist = true);
std::filesystem::path validate_directory_path(const std::filesystem::path& dir_path,
                                              bool must_exist = true);
inline std::filesystem::path validate_file_path(const std::string& p, bool must_exist = true) {
  return validate_file_path(std::string_view(p), must_exist);
}
inline std::filesystem::path validate_directory_path(const std::string& p, bool must_exist = true) {
  return validate_directory_path(std::string_view(p), must_exist);
}
inline std::filesystem::path validate_file_path(const char* p, bool must_exist = true) {
  return validate_file_path(std::string_view(p), must_exist);
}
inline std::filesystem::path validate_directory_path(const char* p, bool must_exist = true) {
  return validate_directory_path(std::string_view(p), must_exist);
}

// The URL unchanged when the whole text is an https URL, or an http URL of
// localhost or 127.0.0.1.
std::string validate_url(std::string_view url);

// The trimmed key: 4 to 200 ASCII letters, digits, "-" or "_".
std::string validate_api_key(const std::optional<std::string>& api_key);

}  // namespace rovid_uve
