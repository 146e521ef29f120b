// The pieces of the transcript: rows, stored rows, the state payload,
// argument preview lines and the view's parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rovid_uve/utils/rendering/layout/transcript.hpp"
#include "rovid_uve/utils/rendering/renderer/summary_window.hpp"

namespace rovid_uve::transcript_detail {

// ---- shared ----
// The member of a mapping, or a null for a missing member and for a value
// that is no mapping.
const base::Json& entry_of(const base::Json& mapping, std::string_view key);
// The value's text form, trimmed; none for null or when nothing is left.
std::optional<std::string> _string_or_none(const base::Json& value);
// "No steps yet" in "dim"; callers get a copy.
const console::Text& no_steps_text();

// ---- rows ----
struct Rows {
  std::vector<TranscriptRow> rows;
  std::optional<console::Text> header;
  std::optional<console::Text> footer;
};

ClampedNodes _apply_summary_window(const StepManager& steps, std::vector<Node> nodes, long long summary_window);
Rows _build_rows(const StepManager& steps, const TranscriptGlyphs& glyphs, const base::Json& meta_payload,
                 std::optional<long long> summary_window, const std::optional<std::string>& query_text,
                 const std::optional<StepStatusOverrides>& step_status_overrides = std::nullopt);
std::optional<TranscriptRow> _create_step_row(const StepManager& steps, const TranscriptGlyphs& glyphs,
                                              const base::Json& meta_payload, const std::string& step_id,
                                              const std::vector<bool>& branch_state,
                                              const std::optional<StepStatusOverrides>& step_status_overrides =
                                                  std::nullopt);
std::optional<TranscriptRow> _create_query_hint_row(const TranscriptGlyphs& glyphs,
                                                    const std::optional<std::string>& query_text);
bool _should_override_root_label(const base::Json& meta);
std::string _friendly_root_label(const base::Json& meta, const Step& step, const base::Json& fallback);
// Throws base::ValueError for an entry that is not a mapping.
Rows _rows_from_stored_steps(const base::Json& entries);

// ---- snapshot ----
struct StatePayload {
  std::string final_text;
  std::string buffered_text;
  base::Json events = base::Json::array();
  base::Json meta = base::Json::object();
  base::Json duration_text;  // as stored: null when absent
};

StatePayload _resolve_state_payload(const TranscriptState& state, const base::Json& meta_override);
std::optional<std::string> _friendly_agent_label(const base::Json& meta);

// ---- argument preview lines ----
std::vector<std::string> _extract_args_lines(const TranscriptRow& row);
bool _should_skip_args_summary(const TranscriptRow& row, const std::optional<std::string>& args_text);
// An object or array read from the text; none for anything else.
std::optional<base::Json> _parse_args_payload(const std::string& args_text);

// ---- view ----
std::optional<console::Text> _compose_header_text(const TranscriptSnapshot& snapshot);
ZIDPanel _build_query_panel(const std::string& query_text);
ZIDPanel _build_steps_panel(const std::vector<TranscriptRow>& rows,
                            const std::optional<console::Text>& window_header = std::nullopt,
                            const std::optional<console::Text>& window_footer = std::nullopt,
                            std::string_view theme = DEFAULT_TRANSCRIPT_THEME);
std::string _format_row_text(const TranscriptRow& row);
struct SplitLabel {
  std::string head;
  std::optional<std::string> detail;
};
SplitLabel _split_label(const std::string& label);
std::optional<std::string> _format_duration_badge(const base::Json& duration_ms);
// The whole-number reading of a duration: integers as they are, floats cut
// toward zero, texts holding a whole decimal number; none otherwise.
std::optional<long long> duration_as_integer(const base::Json& duration_ms);
std::string _truncate_summary(const std::string& summary, int limit = 80);

}  // namespace rovid_uve::transcript_detail
