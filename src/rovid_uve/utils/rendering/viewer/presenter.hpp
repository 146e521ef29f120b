// The post-run viewer: a finished, stored run shown again on a console,
// either as the summary the live renderer draws at the end of a run
// (header, query, steps and final panels), rebuilt from the stored events
// alone, or as one debug panel per stored event.
//
//   ViewerContext ctx{.manifest_entry = entry, .events = events, ...};
//   render_post_run_view(console, ctx);         // the summary
//   render_transcript_events(console, ctx.events);  // the raw events
//
// Nothing is kept between calls and the context is never changed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "console/console.hpp"
#include "rovid_uve/utils/rendering/layout/transcript.hpp"
#include "rovid_uve/utils/rendering/state.hpp"

namespace rovid_uve {

// A captured run as the post-run views take it.
struct ViewerContext {
  // The run's entry in the local transcript manifest (a mapping; may be
  // empty): input_message, agent_name, agent_id, model, run_id.
  base::Json manifest_entry = base::Json::object();
  // The stored events in arrival order, each with its "received_at".
  std::vector<base::Json> events;
  std::string default_output;
  std::string final_output;
  std::optional<double> stream_started_at;
  // The run's stored metadata (a mapping; may be empty).
  base::Json meta = base::Json::object();
};

struct ViewerOptions {
  std::optional<TranscriptGlyphs> glyphs;
  std::string theme = std::string(DEFAULT_TRANSCRIPT_THEME);
};

// Prints the summary view and returns the snapshot it printed.
TranscriptSnapshot render_post_run_view(console::Console& console, const ViewerContext& ctx,
                                        const ViewerOptions& options = {});

// Prints the header and body renderables of a snapshot, each followed by an
// empty line.
void render_transcript_view(console::Console& console, const TranscriptSnapshot& snapshot,
                            std::string_view theme = DEFAULT_TRANSCRIPT_THEME);

// Prints the raw view: a heading, a rule and one debug panel per event
// timed from the first received time, or a notice when there are none.
void render_transcript_events(console::Console& console, const std::vector<base::Json>& events);

// The snapshot of the summary view and the renderer state it was built from.
std::pair<TranscriptSnapshot, RendererState> prepare_viewer_snapshot(
    const ViewerContext& ctx, const std::optional<TranscriptGlyphs>& glyphs, std::string_view theme);

inline constexpr auto kViewerPublicNames = std::to_array<std::string_view>({
    "ViewerContext", "prepare_viewer_snapshot", "render_post_run_view", "render_transcript_events",
    "render_transcript_view"});

}  // namespace rovid_uve
