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
#pragma once

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "console/console.hpp"
#include "rovid_uve/rich_components.hpp"
#include "rovid_uve/utils/rendering/renderer/config.hpp"
#include "rovid_uve/utils/rendering/renderer/stream.hpp"
#include "rovid_uve/utils/rendering/renderer/thinking.hpp"
#include "rovid_uve/utils/rendering/renderer/tool_panels.hpp"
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

class RichStreamRenderer {
 public:
  explicit RichStreamRenderer(RichStreamRendererOptions options = {});
  RichStreamRenderer(const RichStreamRenderer&) = delete;
  RichStreamRenderer& operator=(const RichStreamRenderer&) = delete;

  const std::shared_ptr<console::Console>& console() const { return console_; }
  RendererConfig& cfg() { return cfg_; }
  const RendererConfig& cfg() const { return cfg_; }
  bool verbose() const { return verbose_; }
  // The caller's buffer when one was given, else the state's own.
  TranscriptBuffer& transcript_buffer() { return transcript_buffer_ ? *transcript_buffer_ : state_.buffer; }
  // The caller's buffer, or null.
  const std::shared_ptr<TranscriptBuffer>& shared_transcript_buffer() const { return transcript_buffer_; }
  const RendererCallbacks& callbacks() const { return callbacks_; }
  RendererState& state() { return state_; }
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

 private:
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

 public:
  // --- set by the run rendering manager ----------------------------------------
  // The buffer made for this renderer when the manager handed it out, so
  // that a caller can look afterwards at what the run collected.
  std::shared_ptr<TranscriptBuffer> captured_transcript_buffer;
};

}  // namespace rovid_uve
