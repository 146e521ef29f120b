// The text side of the tool panels: argument and output blocks, the
// sub-agent tag of delegation outputs, snapshot titles and body clamps.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace rovid_uve::tool_panels_detail {

inline constexpr std::string_view kNoOutput = "(no output)";
inline constexpr std::string_view kTruncatedLine = "\u2026 (truncated)";
inline constexpr std::string_view kTruncatedSuffix = "\n\u2026 (truncated)";  // 14 characters
inline constexpr std::size_t kTruncatedSuffixChars = 14;
inline constexpr std::string_view kDurationSeparator = "  \u00b7 ";

// Two-blank indentation, members in order, non-ASCII as \u escapes,
// non-finite numbers as NaN / Infinity. Throws base::ValueError for a value
// nested beyond the writer's depth.
std::string json_text(const base::Json& value);

// A readable text of a value the JSON writer refused; never throws.
std::string plain_text(const base::Json& value) noexcept;

// "**Args:**\n```json\n<json>\n```\n\n", or the plain text form between the
// heading and "\n\n" when the arguments have no JSON form.
std::string args_block(const base::Json& args);

// prefix + the output: objects and arrays fenced as JSON; a text trimmed,
// freed of the sub-agent tag and, when it looks like a JSON object or
// array and parses, fenced as re-encoded JSON, else plain; any other value
// as its JSON text, unfenced.
std::string format_output_block(const base::Json& output_value, const std::optional<std::string>& tool_name,
                                std::string_view prefix);

// The output without a leading "[<sub-agent>]" tag (and the white space
// behind it) when the tool is a delegation tool; otherwise unchanged.
std::string clean_sub_agent_prefix(std::string_view output, const std::optional<std::string>& tool_name);

// "1.00s" from one second up, whole milliseconds below, "<1ms" for what
// rounds to no millisecond, is negative or is not a number.
std::string format_snapshot_duration(double dur);

// Lines at every line boundary (LF, CR, CR LF, VT, FF, U+001C-U+001E, NEL,
// U+2028, U+2029), without their ends; a final line end starts no line.
std::vector<std::string_view> split_lines(std::string_view text);

// At most `max_lines` lines (the rest replaced by the marker line), then at
// most `max_chars` characters (the end replaced by the suffix). A limit that
// is none, 0 or negative does not apply. Below 14 characters the suffix
// alone remains.
std::string clamp_snapshot_body(const std::string& body_text, std::optional<int> max_lines,
                                std::optional<int> max_chars);

}  // namespace rovid_uve::tool_panels_detail
