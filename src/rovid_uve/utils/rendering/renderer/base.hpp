// RichStreamRenderer: the console renderer of one agent run.
//
// The run-streaming code hands it the run's metadata (on_start, again each
// time the metadata grows), every streamed event (on_event) and the run's
// totals at the end (on_complete). From these it prints a header rule and
// the user's request, keeps a live display of the steps and the answer
// while the run streams, and leaves the final answer or a summary behind.
//
//   auto renderer = make_default_renderer({.console = console});
//   renderer->on_start(Json{{"agent_name", "demo-agent"}, {"input_message", "hi"}});
//   for (const auto& ev : events) renderer->on_event(ev);
//
// Built with it, and shared by reference with the controllers: the state,
// the stream processor, the step tree (bounded by the settings), the map of
// step server start times and the thinking controller. Nothing is printed
// and nothing is started while the renderer is built. Renderers are made by
// the factories in factory.hpp.
//
// Server values (agent names, run ids, models) reach console markup only
// escaped; header_text() is plain text, not markup.
//
// While the run streams it keeps one live region on its console holding the
// Steps panel and the main panel (the answer so far, or the final result),
// and at the end of the run it leaves the final-result panel, a static
// summary or just a line break on the terminal.
//
// Threads: the thread that hands in the events, the key thread of the
// transcript toggle and the live region's refresh thread all reach one
// renderer. Every public entry point holds the renderer's one (recursive)
// lock. The refresh thread never waits for it: an event only marks the live
// frame stale, and the refresh thread rebuilds the frame from the latest
// state when it can take the lock without waiting, else it draws the last
// frame again. Lock order: the renderer's lock, then the console's.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "console/console.hpp"
#include "console/group.hpp"
#include "console/live.hpp"
#include "rovid_uve/rich_components.hpp"
#include "rovid_uve/utils/rendering/layout/transcript.hpp"
#include "rovid_uve/utils/rendering/models.hpp"
#include "rovid_uve/utils/rendering/renderer/config.hpp"
#include "rovid_uve/utils/rendering/renderer/stream.hpp"
#include "rovid_uve/utils/rendering/renderer/thinking.hpp"
#include "rovid_uve/utils/rendering/renderer/tool_panels.hpp"
#include "rovid_uve/utils/rendering/renderer/transcript_mode.hpp"
#include "rovid_uve/utils/rendering/state.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"

namespace rovid_uve {

// Kept for the caller; the renderer gives the entries no meaning.
using RendererCallbacks = std::map<std::string, std::any, std::less<>>;

struct RichStreamRendererOptions {
  // None: a new console with default settings.
  std::shared_ptr<console::Console> console;
  // None: the default settings.
  std::optional<RendererConfig> cfg;
  bool verbose = false;
  // When given, the run's answer text also arrives in this very buffer
  // (its chunks at construction start the run's text). Read it from the
  // thread that feeds the events, or once the run is over.
  std::shared_ptr<TranscriptBuffer> transcript_buffer;
  std::optional<RendererCallbacks> callbacks;
};

// The progress figures behind the main panel's title.
struct AnalysisProgressInfo {
  std::size_t total_steps = 0;  // top-level steps
  double elapsed_time = 0.0;    // the server's seconds, else the local clock's
  bool has_running_steps = false;
  bool operator==(const AnalysisProgressInfo&) const = default;
};

class RichStreamRenderer : public TranscriptModeMixin {
 public:
  explicit RichStreamRenderer(RichStreamRendererOptions options = {});
  // Stops a live region that still runs, without raising.
  ~RichStreamRenderer() override;
  RichStreamRenderer(const RichStreamRenderer&) = delete;
  RichStreamRenderer& operator=(const RichStreamRenderer&) = delete;

  const std::shared_ptr<console::Console>& console() const override { return console_; }
  RendererConfig& cfg() { return cfg_; }
  const RendererConfig& cfg() const { return cfg_; }
  bool verbose() const { return verbose_; }
  // The caller's buffer when one was given, else the state's own.
  TranscriptBuffer& transcript_buffer() { return transcript_buffer_ ? *transcript_buffer_ : state_.buffer; }
  // The caller's buffer, or null.
  const std::shared_ptr<TranscriptBuffer>& shared_transcript_buffer() const { return transcript_buffer_; }
  const RendererCallbacks& callbacks() const { return callbacks_; }
  RendererState& state() override { return state_; }
  StreamProcessor& stream_processor() { return stream_processor_; }
  StepManager& steps() { return *steps_; }
  StepServerStartTimes& step_server_start_times() { return step_server_start_times_; }
  ThinkingScopeController& thinking_controller() { return *thinking_controller_; }
  // Tool and delegation panels; built with the renderer.
  ToolPanelController& tool_controller() { return *tool_controller_; }

  // ---- run start ----

  // Records the run's metadata (a JSON object; anything else is a
  // base::TypeError), resets the run-start fields and prints the header
  // rule and the user request panel. Called again whenever the metadata
  // grows: each call prints both again below what is on the terminal.
  void on_start(const base::Json& meta);

  // An agent slug as a display name: "_" and "-" become blanks and every
  // word gets an upper-case first character ("sales_agent-pro" gives
  // "Sales Agent Pro"); none for a value that is no text or holds no word.
  static std::optional<std::string> humanize_agent_slug(const base::Json& value);

  // ---- event intake ----

  // Handles one streamed event: stamps it with its received time ("received_at"
  // of the event, else now), captures it for the transcript, keeps the
  // stream's start times in step, shows it raw in verbose mode and routes it
  // by its kind: "status" (nothing more), "content" and "token" (answer
  // text; tokens are written straight to the console outside verbose mode),
  // "final_response", and the step kinds "agent_step", "tool_call" and
  // "agent_thinking_step" (step tree, thinking spans, tool panels). Other
  // kinds only ask for a live refresh. Errors of the handlers reach the
  // caller, after the event's context time has been noted. The moved form
  // lets the step tree write into the event instead of a copy.
  void on_event(const base::Json& ev);
  void on_event(base::Json&& ev);

  // The header last composed: the agent icon, the agent slug, then "•" and
  // the model, "•" and the run id, joined by blanks. Plain text.
  const std::string& header_text() const { return header_text_; }
  // The root agent's display name from the start metadata.
  const std::optional<std::string>& root_agent_friendly() const { return root_agent_friendly_; }
  // The id of the step labelled as the run's root agent, once one is.
  const std::optional<std::string>& root_agent_step_id() const { return root_agent_step_id_; }
  // The user's query, at most 160 characters.
  const std::optional<std::string>& root_query() const { return root_query_; }
  bool root_query_attached() const { return root_query_attached_; }
  // Monotonic seconds of the run's start, moved to the stream's start.
  std::optional<double> started_at() const { return started_at_; }

  // ---- live region, Steps panel, completion ----

  // The Steps panel's body (a group), with the progress footer while the
  // run is live and steps run. Recomputed on every call.
  std::shared_ptr<const console::Group> render_steps_text();

  // Starts the live region when wanted and possible and marks its frame
  // stale (the refresh thread redraws it), and prints the summary-view hint
  // once. `now`: the frame is rebuilt and pushed on this thread instead.
  void ensure_live(bool now = false);
  // Stops the live region; errors from stopping are logged, never raised.
  // With `reset_attr` the renderer lets go of the region.
  void shutdown_live(bool reset_attr = true);
  void stop_live_display() override { shutdown_live(); }
  // Switches verbose mode; the live region follows (off while verbose).
  void apply_verbosity(bool verbose) override;
  // The live region while there is one.
  const console::Live* live() const { return live_.get(); }

  // Ends the run on screen: final duration, open thinking spans, lingering
  // steps and panels closed, live region stopped, final output printed.
  void on_complete(const RunStats& stats);
  // The final transcript: (header renderables, body renderables).
  std::pair<std::vector<console::RenderablePtr>, std::vector<console::RenderablePtr>> finalize();
  // Stops the live region and lets go of it.
  void close();
  // The answer text collected so far, trimmed.
  std::string get_aggregated_output();
  // A copy of the events captured so far (a JSON array).
  base::Json get_transcript_events();
  // Leaving the raw transcript view: the header and user request again,
  // then the live panels, or the summary panels once the run is ending.
  void render_summary_static_sections() override;
  void render_summary_after_transcript_toggle() override;
  // The view switches, under the renderer's lock (the key thread calls them).
  void toggle_transcript_mode() override;
  void set_transcript_mode(bool enabled) override;

 protected:
  // The renderer's lock; every public entry point holds it.
  std::unique_lock<std::recursive_mutex> lock_renderer() const { return std::unique_lock(mutex_); }

  // Steps panel.
  // The Steps panel last resolved, whose title, border and padding the
  // live Steps panel copies.
  const std::shared_ptr<const ZIDPanel>& last_steps_panel_template() const { return last_steps_panel_template_; }
  std::shared_ptr<const console::Group> build_steps_body(bool include_progress);
  std::pair<std::shared_ptr<const ZIDPanel>, console::RenderablePtr> prepare_steps_renderable(bool include_progress);
  std::shared_ptr<const ZIDPanel> resolve_steps_panel();
  // Top-level step id -> its elapsed time or duration badge.
  StepStatusOverrides build_step_status_overrides() const;
  // 0 (no window) once the run is ending.
  long long summary_window_size() const;
  std::string format_step_status(const Step& step) const;
  static std::string format_finished_badge(const Step& step);
  double calculate_step_elapsed_time(const Step& step) const;
  // Some step, nested ones included, is not finished.
  bool has_running_steps() const;

  // Live region and main panel.
  bool ensure_live_stack();
  void start_live_if_needed();
  void refresh_live_panels();
  console::RenderablePtr build_live_frame();
  std::vector<console::RenderablePtr> build_live_panels(console::RenderablePtr main_panel,
                                                        console::RenderablePtr steps_panel) const;
  console::RenderablePtr render_main_panel();
  std::string format_enhanced_main_title() const;
  AnalysisProgressInfo get_analysis_progress_info() const;
  std::string final_panel_title() const;

  // Completion.
  void handle_stats_duration(const RunStats& stats);
  // A number, or a number written as text; anything else is ignored.
  void update_final_duration(const base::Json& duration, bool overwrite = false);
  void apply_root_duration(std::optional<double> duration_seconds);
  void cleanup_ui_elements();
  void finish_running_steps();
  static void mark_incomplete_step(Step& step);
  void finalize_display();
  void print_final_panel_if_needed();
  std::pair<std::vector<console::RenderablePtr>, std::vector<console::RenderablePtr>> compose_final_transcript();
  void render_final_summary(const std::vector<console::RenderablePtr>& header,
                            const std::vector<console::RenderablePtr>& body);
  void print_completion_message();
  void render_final_summary_panels();
  void render_static_summary_panels();
  // One line break on the console's stream, as after directly streamed
  // tokens; a failing write is ignored.
  void write_line_break_quietly();

  // Set once answer tokens go straight to the console (event intake).
  bool streaming_tokens_directly_ = false;


 private:
  // ---- event intake (base_events.cpp) ----
  // `owned`: the event itself when the caller handed it over, else null.
  void intake_event(const base::Json& ev, base::Json* owned);
  base::DateTime resolve_received_timestamp(const base::Json& ev);
  void sync_stream_start(const base::Json& ev, const base::DateTime& received_at);
  void ensure_streaming_started_baseline(double timestamp);
  void maybe_render_debug(const base::Json& ev, const base::DateTime& received_at);
  void dispatch_event(const base::Json& ev, base::Json* owned, const StreamProcessor::EventFacts& facts);
  void handle_status_event(const base::Json& ev);
  void handle_content_event(const std::string& content);
  void handle_token_event(const std::string& content);
  // `payload`: the event's own metadata mapping.
  void handle_final_response_event(const std::string& content, const base::Json& payload);
  // `owned`: the event itself when the renderer was handed it, which the
  // step tree may then change; otherwise the tree works on a copy.
  void handle_agent_step_event(const base::Json& ev, base::Json* owned, const base::Json& payload);
  void record_step_server_start(const StepPtr& step, const base::Json& payload);
  void maybe_override_root_agent_label(const StepPtr& step, const base::Json& payload);
  void maybe_attach_root_query(const StepPtr& step);
  // Answer text into the state's buffer and the caller's.
  void append_answer_text(const std::string& content);

  // ---- run start (base.cpp) ----
  void render_header(const base::Json& meta);
  std::vector<std::string> build_header_parts(const base::Json& meta) const;
  // True when the header was printed as a rule.
  bool render_header_rule();
  void render_header_fallback();
  ZIDPanel build_user_query_panel(const std::string& query) const;
  void render_user_query(const base::Json& meta);

  std::shared_ptr<console::Console> console_;
  RendererConfig cfg_;
  bool verbose_;
  StreamProcessor stream_processor_;
  RendererState state_;
  // The caller's buffer, kept in step with state_.buffer; null when none.
  std::shared_ptr<TranscriptBuffer> transcript_buffer_;
  RendererCallbacks callbacks_;
  std::unique_ptr<StepManager> steps_;
  StepServerStartTimes step_server_start_times_;
  std::unique_ptr<ToolPanelController> tool_controller_;
  std::unique_ptr<ThinkingScopeController> thinking_controller_;

  // ---- run start and event intake ----
  std::optional<std::string> root_agent_friendly_;
  std::optional<std::string> root_agent_step_id_;
  std::optional<std::string> root_query_;
  bool root_query_attached_ = false;
  std::optional<double> started_at_;
  std::string header_text_;

  // ---- live region, Steps panel, completion ----
  mutable std::recursive_mutex mutex_;
  // The one live region; stopped (and its refresh thread joined) before it
  // is let go or the renderer goes.
  std::unique_ptr<console::Live> live_;
  // The state changed since the live frame was last built.
  bool live_frame_stale_ = false;
  std::shared_ptr<const ZIDPanel> last_steps_panel_template_;
  // Called on the live region's refresh thread.
  void rebuild_stale_frame();

 public:
  // --- set by the run rendering manager ----------------------------------------
  // The buffer made for this renderer when the manager handed it out, so
  // that a caller can look afterwards at what the run collected.
  std::shared_ptr<TranscriptBuffer> captured_transcript_buffer;
  // Runs `use` on the state under the renderer's lock (the live region's
  // refresh thread reads the state under it), e.g. to write a run's final
  // text back once the stream has ended.
  template <class F>
  void with_locked_state(F&& use) {
    const auto lock = lock_renderer();
    use(state_);
  }
};

}  // namespace rovid_uve
