// Small output helpers shared by the commands: the terminal test of a file
// descriptor, byte counts in short units, tolerant reading of one JSON-lines
// record, display forms of date fields, the SDK's version for banners, and
// the export format of a file name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
// detect_export_format is offered here too.
#include "rovid_uve/cli/context.hpp"

namespace rovid_uve::cli {

// Whether `fd` is a terminal; false when the test itself fails.
bool is_tty(int fd);

// "0B" for nothing, zero or less; otherwise the count in B, KB, MB, GB or TB
// (each 1024 of the one before, nothing above TB) with 0 digits after the
// point in B and for 100 or more, 1 below 100, 2 below 10: "1.50KB", "100KB".
std::string format_size(std::optional<double> num);

// The JSON object on the line (surrounding white space ignored); nothing for
// a blank line, text that is not JSON, or a value that is not an object.
std::optional<base::Json> parse_json_line(std::string_view line);

// A copy of `data` whose listed fields, where present, hold their display
// form: "N/A" for null, texts as they are, other values in their text form.
base::Json format_datetime_fields(const base::Json& data,
                                  const std::vector<std::string>& fields = {"created_at", "updated_at"});

// The installed SDK version, or "0.0.0" (with one warning per process on the
// logger "rovid_uve.cli.version") when it cannot be found.
std::string sdk_version();

namespace sdk_version_detail {
// Reads the version afresh; nothing when it is missing or no text.
using VersionSource = std::function<std::optional<std::string>()>;
// Loads the version source once per process; throws when it cannot.
using SourceLoader = std::function<VersionSource()>;

// Replaces the loader and forgets what was loaded and warned (tests); an
// empty loader restores the default.
void reset(SourceLoader loader = {});
}  // namespace sdk_version_detail

}  // namespace rovid_uve::cli
