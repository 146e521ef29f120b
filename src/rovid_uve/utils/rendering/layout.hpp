// The layout package: panels, the progress line, the transcript snapshot
// and view, and the summary panels, under one include.
#pragma once

#include <array>
#include <string_view>

#include "rovid_uve/utils/rendering/layout/panels.hpp"
#include "rovid_uve/utils/rendering/layout/progress.hpp"
#include "rovid_uve/utils/rendering/layout/summary.hpp"
#include "rovid_uve/utils/rendering/layout/transcript.hpp"

namespace rovid_uve::layout {

inline constexpr auto kPublicNames = std::to_array<std::string_view>({
    "create_context_panel", "create_final_panel", "create_main_panel", "create_tool_panel",
    "render_summary_panels", "TrailingSpinnerLine", "build_progress_footer", "format_elapsed_time",
    "format_tool_title", "format_working_indicator", "get_spinner", "get_spinner_char", "is_delegation_tool",
    "DEFAULT_TRANSCRIPT_THEME", "TranscriptGlyphs", "TranscriptRow", "TranscriptSnapshot", "build_final_panel",
    "build_transcript_snapshot", "build_transcript_view", "extract_query_from_meta", "format_final_panel_title",
    "render_final_panel"});

using rovid_uve::build_final_panel;
using rovid_uve::build_progress_footer;
using rovid_uve::build_transcript_snapshot;
using rovid_uve::build_transcript_view;
using rovid_uve::create_context_panel;
using rovid_uve::create_final_panel;
using rovid_uve::create_main_panel;
using rovid_uve::create_tool_panel;
using rovid_uve::DEFAULT_TRANSCRIPT_THEME;
using rovid_uve::extract_query_from_meta;
using rovid_uve::format_elapsed_time;
using rovid_uve::format_final_panel_title;
using rovid_uve::format_tool_title;
using rovid_uve::format_working_indicator;
using rovid_uve::get_spinner;
using rovid_uve::get_spinner_char;
using rovid_uve::is_delegation_tool;
using rovid_uve::render_final_panel;
using rovid_uve::render_summary_panels;
using rovid_uve::TrailingSpinnerLine;
using rovid_uve::TranscriptGlyphs;
using rovid_uve::TranscriptRow;
using rovid_uve::TranscriptSnapshot;

}  // namespace rovid_uve::layout
