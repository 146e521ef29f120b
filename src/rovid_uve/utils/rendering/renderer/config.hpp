// The settings of a run's live console renderer. A plain record: each
// field is used, unchecked, by the part of the renderer its comment names.
#pragma once

#include <optional>

namespace rovid_uve {

// "Configuration for the RichStreamRenderer."
struct RendererConfig {
  double refresh_debounce = 0.25;  // live redraw period: 1 / this redraws per second
  bool render_thinking = true;     // synthetic thinking steps per agent scope
  bool live = true;                // draw in a live region (the renderer turns it off for the summary)
  bool persist_live = true;        // the last live frame stays when the region stops
  std::optional<int> summary_display_window = 20;  // step rows while streaming; <= 0 or none: all
  std::optional<int> summary_max_steps = 0;        // step tree limit; <= 0 or none: no limit
  bool append_finished_snapshots = false;          // reprint a finished tool panel once
  std::optional<int> snapshot_max_chars = 0;       // snapshot body bound; <= 0 or none: none
  std::optional<int> snapshot_max_lines = 0;       // applied before the character bound

  friend bool operator==(const RendererConfig&, const RendererConfig&) = default;
};

}  // namespace rovid_uve
