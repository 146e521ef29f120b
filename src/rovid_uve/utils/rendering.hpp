// The rendering package's own entry: printing runs stored on the platform,
// and the token-usage names for the views of stored runs.
#pragma once

#include <array>
#include <string_view>

#include "rovid_uve/utils/rendering/remote_transcript.hpp"
#include "rovid_uve/utils/rendering/renderer/debug.hpp"
#include "rovid_uve/utils/rendering/run_usage.hpp"

namespace rovid_uve::rendering {

inline constexpr auto kPublicNames = std::to_array<std::string_view>({
    "DETAIL_USAGE_LABELS", "ESTIMATED_MODEL_SUFFIX", "render_remote_sse_transcript", "RemoteSSETranscriptRenderer",
    "extract_model_usage", "extract_total_usage", "format_model_usage_summary", "format_model_usage_sections",
    "format_total_usage_summary", "format_total_usage_rows"});

}  // namespace rovid_uve::rendering
