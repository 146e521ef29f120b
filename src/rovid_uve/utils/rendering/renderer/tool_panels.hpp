// ToolPanelController: the tool side of one streamed run. For every tool
// call and every hand-off to a sub-agent that the events name, it keeps one
// panel record (title, arguments, the markdown blocks of the body, timing),
// mirrors the call's start and end into the run's step tree as a "tool" or
// "delegate" step, recognises finished calls from the events, and records
// their duration and output. At the end of a run finish_all_panels marks
// whatever is still open as finished.
//
// Panels are keyed by a session id, "tool_<name>_<task id>_<context id>"
// (an absent id reads None), so two calls of one tool in one task and
// context share a panel. Nothing draws a panel while its call runs; when the
// settings ask for it (append_finished_snapshots), a finished call's panel
// is printed once on the console, its body clamped to snapshot_max_lines
// and then snapshot_max_chars.
//
// Argument and output blocks show JSON indented by two blanks, members in
// their own order, every non-ASCII character as a \u escape, fenced as
// ```json.
//
//   ToolPanelController tools({.steps = steps, .stream_processor = processor, .console = console,
//                              .cfg = cfg, .step_server_start_times = starts,
//                              .output_prefix = "**Output:**\n"});
//   tools.handle_agent_step(event, processor.parse_tool_calls(event), {.tracked_step = step});
//
// One controller per renderer, on the thread that feeds the events; the step
// tree, stream processor, settings and start-time mapping are the
// renderer's own, kept by reference. Nothing here locks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"
#include "console/console.hpp"
#include "rovid_uve/utils/rendering/models.hpp"
#include "rovid_uve/utils/rendering/renderer/config.hpp"
#include "rovid_uve/utils/rendering/renderer/stream.hpp"
#include "rovid_uve/utils/rendering/renderer/thinking.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"

namespace rovid_uve {

// The record of one tool or delegation call.
struct ToolPanel {
  // format_tool_title of the call's name.
  std::string title;
  // "running", then "finished".
  std::string status = "running";
  // Monotonic seconds at opening.
  double started_at = 0.0;
  // The server's elapsed seconds at opening, when it had reported any.
  std::optional<double> server_started_at;
  // Markdown blocks of the body: the argument block (when there are
  // arguments) first, then one block per reported output.
  std::vector<std::string> chunks;
  // The call's arguments; an empty object when there were none.
  base::Json args = base::Json::object();
  // The latest reported output; null while none was reported.
  base::Json output = nullptr;
  bool is_delegation = false;
  // Set together, once, when a detected completion first finishes the panel
  // and its duration is known (seconds, never negative). server_finished_at
  // may stay empty when the server reported no time.
  std::optional<double> duration_seconds;
  std::optional<double> server_finished_at;
  std::optional<double> finished_at;
  // The snapshot of the panel has been printed.
  bool snapshot_printed = false;
};

// What a controller works with, all the renderer's own.
struct ToolPanelParts {
  StepManager& steps;
  StreamProcessor& stream_processor;
  std::shared_ptr<console::Console> console;
  // Read at every use, so the renderer's later changes are seen.
  const RendererConfig& cfg;
  // Step id -> server start; the controller adds and replaces entries.
  StepServerStartTimes& step_server_start_times;
  // The heading of every output block; OUTPUT_PREFIX when none or empty.
  std::optional<std::string> output_prefix;
};

// Options of ToolPanelController::handle_agent_step.
struct AgentStepOptions {
  // The step the renderer's own application of the event produced; when
  // given, the event's named call is not started or finished here.
  StepPtr tracked_step;
};

class ToolPanelController {
 public:
  static constexpr std::string_view OUTPUT_PREFIX = "**Output:**\n";

  // Throws base::ValueError when the console is null.
  explicit ToolPanelController(ToolPanelParts parts);
  ToolPanelController(const ToolPanelController&) = delete;
  ToolPanelController& operator=(const ToolPanelController&) = delete;

  // The console snapshots are printed on from now on (not null).
  void update_console(std::shared_ptr<console::Console> console);
  // Settings of the controller's own from now on, in place of the
  // renderer's.
  void update_config(const RendererConfig& cfg);

  // All the tool bookkeeping of one step event: `tool_name`, `tool_args`,
  // `tool_out` and `tool_calls_info` are what the stream processor's
  // parse_tool_calls found in it (`tool_out` is not used). Opens the panel
  // and step of the named call and of every other call, then, when the
  // event reports a call finished, finishes its panel and step and prints
  // its snapshot when asked to. A tool name that is not a text is a
  // base::TypeError; errors of the step tree and of the console reach the
  // caller.
  void handle_agent_step(const base::Json& event, const base::Json& tool_name, const base::Json& tool_args,
                         const base::Json& tool_out, const std::vector<ToolCallInfo>& tool_calls_info,
                         const AgentStepOptions& options = {});
  void handle_agent_step(const base::Json& event, const ToolCallParse& calls, const AgentStepOptions& options = {});
  // Marks every running panel finished (status only: no duration, output,
  // step or snapshot).
  void finish_all_panels();

  // "tool_" + name + "_" + task id + "_" + context id, each in its text
  // form, an absent (null) id as "None".
  static std::string session_id(std::string_view tool_name, const base::Json& task_id, const base::Json& context_id);

  // Session id -> panel, and the session ids in the order the panels opened.
  const std::unordered_map<std::string, ToolPanel>& panels() const { return panels_; }
  const std::vector<std::string>& panel_order() const { return panel_order_; }
  // The panel under a session id, or null.
  const ToolPanel* find_panel(const std::string& session_id) const;

  const std::shared_ptr<console::Console>& console() const { return console_; }
  const RendererConfig& cfg() const { return *cfg_; }
  const std::string& panel_output_prefix() const { return panel_output_prefix_; }

 private:
  struct Completion {
    bool finished = false;
    std::string name;
    base::Json output = nullptr;
  };

  ToolPanel* panel(const std::string& session_id);
  std::string ensure_tool_panel(const std::string& name, const base::Json& args, const base::Json& task_id,
                                const base::Json& context_id);
  StepPtr start_tool_step(const base::Json& task_id, const base::Json& context_id, const std::string& tool_name,
                          const base::Json& tool_args, const StepPtr& tracked_step);
  void process_additional_tool_calls(const std::vector<ToolCallInfo>& tool_calls_info, const base::Json& tool_name,
                                     const base::Json& task_id, const base::Json& context_id);
  StepPtr create_step_for_tool_call(const std::string& call_name, const base::Json& call_args,
                                    const base::Json& task_id, const base::Json& context_id);
  void record_server_start(const StepPtr& step);
  static Completion detect_tool_completion(const base::Json& metadata, const base::Json& content);
  void finish_tool_panel(const std::string& finished_tool_name, const base::Json& finished_tool_output,
                         const base::Json& task_id, const base::Json& context_id);
  void mark_panel_as_finished(ToolPanel& meta, const std::string& tool_sid);
  void add_tool_output_to_panel(ToolPanel& meta, const base::Json& finished_tool_output,
                                const std::string& finished_tool_name) const;
  void finish_tool_step(const std::string& finished_tool_name, const base::Json& finished_tool_output,
                        const base::Json& task_id, const base::Json& context_id, const StepPtr& tracked_step);
  void create_tool_snapshot(const std::string& finished_tool_name, const base::Json& task_id,
                            const base::Json& context_id);
  bool should_create_snapshot(const std::string& tool_sid) const;

  StepManager& steps_;
  StreamProcessor& stream_processor_;
  std::shared_ptr<console::Console> console_;
  const RendererConfig* cfg_;
  std::unique_ptr<RendererConfig> own_cfg_;
  StepServerStartTimes& step_server_start_times_;
  std::string panel_output_prefix_;
  std::unordered_map<std::string, ToolPanel> panels_;
  std::vector<std::string> panel_order_;
};

}  // namespace rovid_uve
