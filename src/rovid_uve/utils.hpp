// The utilities package: date, size and display helpers, the UUID and
// name rules, instruction files, and the step records and step manager of
// a run, under the package's own name.
//
// Everything here is part of the library's public surface; the modules
// behind it are in rovid_uve/utils/.
#pragma once

#include <array>
#include <string_view>

#include "rovid_uve/utils/datetime_helpers.hpp"
#include "rovid_uve/utils/display.hpp"
#include "rovid_uve/utils/general.hpp"
#include "rovid_uve/utils/instructions.hpp"
#include "rovid_uve/utils/rendering/models.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"
#include "rovid_uve/utils/resource_refs.hpp"

namespace rovid_uve::utils {

// The names the package offers from these modules, in their listed order.
// load_instruction_from_file comes last: it is the one served on first use.
inline constexpr auto kPublicNames = std::to_array<std::string_view>({
    "coerce_datetime",     "from_numeric_timestamp", "RICH_AVAILABLE",
    "print_agent_created", "print_agent_deleted",    "print_agent_output",
    "print_agent_updated", "format_datetime",        "format_file_size",
    "progress_bar",        "is_uuid",                "sanitize_name",
    "Step",                "RunStats",               "StepManager",
    "load_instruction_from_file",
});

using rovid_uve::coerce_datetime;
using rovid_uve::format_datetime;
using rovid_uve::format_file_size;
using rovid_uve::from_numeric_timestamp;
using rovid_uve::is_uuid;
using rovid_uve::load_instruction_from_file;
using rovid_uve::print_agent_created;
using rovid_uve::print_agent_deleted;
using rovid_uve::print_agent_output;
using rovid_uve::print_agent_updated;
using rovid_uve::progress_bar;
using rovid_uve::RICH_AVAILABLE;
using rovid_uve::RunStats;
using rovid_uve::sanitize_name;
using rovid_uve::Step;
using rovid_uve::StepManager;

}  // namespace rovid_uve::utils
