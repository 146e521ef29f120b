// Option values that carry structured data: inline JSON text, or "@" and the
// path of a JSON or YAML file. Faults stop the command with a message that
// says where the text went wrong (line and column for JSON) or which file
// was tried.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace rovid_uve::cli {

// The largest option file read (larger files fail as "Error reading file").
inline constexpr std::size_t kMaxJsonInputFileBytes = 64u * 1024u * 1024u;

// Nothing for an absent value or a value that parses to null; otherwise the
// parsed inline JSON or file content. CommandError on any fault.
std::optional<base::Json> parse_json_input(const std::optional<std::string>& value);

namespace json_input_detail {
// The content of the file named by `file_path_str` (the text after "@").
base::Json parse_json_from_file(const std::string& file_path_str);
// Whether an inline value that failed as JSON looks like a file name.
bool looks_like_file_path(std::string_view value);
std::string format_file_error(std::string_view prefix, std::string_view file_path_str,
                              std::string_view resolved_path, std::string_view detail = {});
}  // namespace json_input_detail

}  // namespace rovid_uve::cli
