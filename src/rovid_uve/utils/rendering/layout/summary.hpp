// The panels that summarise a run: "User Request", "Steps" and the final
// result, exactly as the transcript view draws them, with the query and
// final panels left out on request.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rovid_uve/utils/rendering/layout/transcript.hpp"

namespace rovid_uve {

struct SummaryPanelOptions {
  // None or empty: the default theme.
  std::optional<std::string> theme;
  std::optional<long long> summary_window;
  bool include_query_panel = true;
  bool include_final_panel = true;
  std::optional<StepStatusOverrides> step_status_overrides;
};

std::vector<console::RenderablePtr> render_summary_panels(const TranscriptState& state, const StepManager& steps,
                                                          const SummaryPanelOptions& options = {});

namespace summary_detail {

// False for a "user request" panel (any case) when the query panel is left
// out, and for a panel whose title starts "final result" when the final
// panel is; true for everything else, panels without a plain title too.
bool _should_include_summary_panel(const console::Renderable& renderable, bool include_query_panel,
                                   bool include_final_panel);

}  // namespace summary_detail

}  // namespace rovid_uve
