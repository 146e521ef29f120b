// A run's transcript as every view draws it, live or stored: the step rows
// of the "Steps" panel with their tree connectors, the summary-window
// notices, the "Final Result" panel, the header facts (agent, model,
// duration, run id) and the user's query.
//
//   auto snapshot = build_transcript_snapshot(state, steps, {.summary_window = 20});
//   auto view = build_transcript_view(snapshot);
//   for (const auto& r : view.header) console.print(*r);
//   for (const auto& r : view.body) console.print(*r);
//
// Everything that came from an agent or the server (names, arguments,
// output, the query) reaches the console as plain text or as markdown, never
// as console markup, and arguments arrive with their secrets masked.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "console/console.hpp"
#include "console/text.hpp"
#include "rovid_uve/rich_components.hpp"
#include "rovid_uve/utils/rendering/state.hpp"
#include "rovid_uve/utils/rendering/steps/format.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"

namespace rovid_uve {

inline constexpr std::string_view DEFAULT_TRANSCRIPT_THEME = "dark";

// Glyph overrides for transcript presentation.
struct TranscriptGlyphs {
  std::string branch_fill = "\u2502   ";
  std::string branch_empty = "    ";
  std::string branch_item = "\u251c\u2500 ";
  std::string branch_last = "\u2514\u2500 ";
  // Before the query row that follows the first step row.
  std::string query_prefix = "     ";
  bool operator==(const TranscriptGlyphs&) const = default;
};

// One line of the steps panel: its connector prefix and what it shows.
struct TranscriptRow {
  std::string prefix;
  StepPresentation presentation;
  bool operator==(const TranscriptRow&) const = default;
};

using FinalPanelPtr = std::shared_ptr<const ZIDPanel>;

// Everything the view draws of one run.
struct TranscriptSnapshot {
  std::vector<TranscriptRow> rows;
  FinalPanelPtr final_panel;  // null: no final text
  base::Json events = base::Json::array();
  std::optional<std::string> agent_label;
  std::optional<std::string> model_label;
  std::optional<std::string> run_id;
  std::optional<std::string> query_text;
  std::optional<std::string> duration_text;
  std::optional<console::Text> window_header;
  std::optional<console::Text> window_footer;
};

// The state of a run as the transcript reads it: a RendererState, a mapping
// (JSON object) with the keys "final_text", "buffer_text", "events", "meta"
// and "final_duration_text", or anything else (read as an empty mapping).
// Holds a RendererState by reference: it must outlive the call.
class TranscriptState {
 public:
  TranscriptState() = default;
  TranscriptState(const RendererState& state) : renderer_(&state) {}
  TranscriptState(base::Json value) : value_(std::move(value)) {}
  const RendererState* renderer() const { return renderer_; }
  // The mapping or other value; null for a RendererState.
  const base::Json& value() const { return value_; }

 private:
  const RendererState* renderer_ = nullptr;
  base::Json value_;
};

// Step id -> a status text shown in place of the row's duration.
using StepStatusOverrides = std::map<std::string, std::string, std::less<>>;

struct SnapshotOptions {
  std::optional<TranscriptGlyphs> glyphs;
  // The query; taken from the metadata when none or empty.
  std::optional<std::string> query_text;
  // Replaces the state's metadata whole when not empty: an object, or an
  // array of [key, value] pairs.
  base::Json meta = nullptr;
  // Latest steps kept; none, 0 or less keeps all.
  std::optional<long long> summary_window;
  std::string theme = std::string(DEFAULT_TRANSCRIPT_THEME);
  std::optional<StepStatusOverrides> step_status_overrides;
};

TranscriptSnapshot build_transcript_snapshot(const TranscriptState& state, const StepManager& steps,
                                             const SnapshotOptions& options = {});

struct TranscriptView {
  std::vector<console::RenderablePtr> header;  // empty, or the header line
  std::vector<console::RenderablePtr> body;    // query, steps and final panels
};

TranscriptView build_transcript_view(const TranscriptSnapshot& snapshot,
                                     std::string_view theme = DEFAULT_TRANSCRIPT_THEME);

struct FinalPanelOptions {
  std::string theme = std::string(DEFAULT_TRANSCRIPT_THEME);
  std::optional<std::string> title;  // none or empty: "Final Result" and the duration
};

// "Final Result", or base_title followed by " · " and the run's duration.
std::string format_final_panel_title(const TranscriptState& state, const std::string& base_title = "Final Result");
// The final text (else the buffered text), trimmed, as a markdown panel;
// null when there is none.
FinalPanelPtr build_final_panel(const TranscriptState& state, const FinalPanelOptions& options = {});
// Prints the panel and an empty line below it; false when there is none.
bool render_final_panel(console::Console& console, const TranscriptState& state,
                        const FinalPanelOptions& options = {});

// The metadata as a new mapping: an object copied, [key, value] pairs read
// (a later key wins), anything else or unreadable an empty mapping.
base::Json normalise_meta_payload(const base::Json& meta);
// The trimmed first set "input_message", "query" or "message", else the
// nested "meta"'s "input_message"; none when empty. Throws
// base::ValueError for a value that is neither a mapping nor pairs.
std::optional<std::string> extract_query_from_meta(const base::Json& meta);

// "Transcript presentation helpers."
inline constexpr auto kTranscriptPublicNames = std::to_array<std::string_view>({
    "DEFAULT_TRANSCRIPT_THEME", "TranscriptGlyphs", "TranscriptRow", "TranscriptSnapshot",
    "build_transcript_snapshot", "build_transcript_view", "render_final_panel", "build_final_panel",
    "format_final_panel_title", "extract_query_from_meta"});

}  // namespace rovid_uve
