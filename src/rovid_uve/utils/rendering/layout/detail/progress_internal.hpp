// Pieces of the progress line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rovid_uve/utils/rendering/steps/manager.hpp"

namespace rovid_uve::progress_detail {

// The ten braille frames, ten a second.
inline constexpr std::string_view _SPINNER_FRAMES[] = {"\u280b", "\u2819", "\u2839", "\u2838", "\u283c",
                                                       "\u2834", "\u2826", "\u2827", "\u2807", "\u280f"};

// The monotonic clock in seconds: the only clock that frame selection reads.
double _spinner_time();
std::optional<double> _resolve_elapsed_time(std::optional<double> started_at, std::optional<double> server_elapsed_time,
                                            std::optional<double> streaming_started_at);
// Like format_elapsed_time without the minutes form.
std::string _format_elapsed_suffix(double elapsed);
std::optional<std::string> _delegation_tool_title(std::string_view tool_name);
std::string _strip_path_and_extension(std::string_view tool_name);
bool _has_running_steps(const StepManager& steps);

}  // namespace rovid_uve::progress_detail
