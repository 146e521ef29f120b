// The boxed panels of a run's console view: the main panel with the output
// so far, the panel of one tool call, the context panel of a sub-agent and
// the final-result panel. Bodies are markdown whose code blocks use the
// "monokai" theme on the "dark" theme and "github" on any other; titles are
// shown literally (never read as markup). Each maker returns a new panel.
#pragma once

#include <optional>
#include <string>

#include "rovid_uve/rich_components.hpp"

namespace rovid_uve {

// The main panel: the markdown of `content`, or a spinner with
// " Processing..." while the content is blank; border SUCCESS.
ZIDPanel create_main_panel(const std::string& content, const std::string& title, const std::string& theme = "dark");

struct ToolPanelOptions {
  // The label of the spinner shown while the tool runs without output;
  // "<title> running..." when none or empty.
  std::optional<std::string> spinner_message;
};

// A tool call: the markdown of `content`; else a spinner while running;
// else "No output yet." dimmed. The title gets "  ✓" once finished; border
// WARNING for a delegation, else PRIMARY.
ZIDPanel create_tool_panel(const std::string& title, const std::string& content,
                           const std::string& status = "running", const std::string& theme = "dark",
                           bool is_delegation = false, const ToolPanelOptions& options = {});

// A sub-agent's context: always the markdown of `content`; border WARNING
// for a delegation, else INFO; the title marked as for a tool.
ZIDPanel create_context_panel(const std::string& title, const std::string& content,
                              const std::string& status = "running", const std::string& theme = "dark",
                              bool is_delegation = false);

// The final answer as markdown, border SUCCESS, padding (0, 1).
ZIDPanel create_final_panel(const std::string& content, const std::string& title = "Final Result",
                            const std::string& theme = "dark");

}  // namespace rovid_uve
