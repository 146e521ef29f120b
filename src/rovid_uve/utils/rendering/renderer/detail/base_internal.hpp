// What the parts of the stream renderer share among themselves: its logger
// and the lookups it makes in event and metadata mappings.
#pragma once

#include <exception>
#include <string_view>

#include "base/json.hpp"
#include "base/logging.hpp"

namespace rovid_uve::renderer_detail {

// The logger "rovid_uve.run_renderer".
base::logging::Logger& logger();

// A log record with the error attached as "TypeName: message" under the
// record's "exc_info".
void log_with_error(int level, const std::exception& error, std::string_view msg);

// The member of an object, or a null for a missing member and for a value
// that is no object.
const base::Json& member(const base::Json& value, std::string_view key) noexcept;

// The member when it is an object with members, else an empty object.
const base::Json& mapping_member(const base::Json& value, std::string_view key) noexcept;

}  // namespace rovid_uve::renderer_detail
