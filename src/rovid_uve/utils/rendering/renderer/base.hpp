// RichStreamRenderer: the console renderer of one agent run.
//
// What is here is its construction: the console it prints to, its settings,
// its verbose mode, the transcript buffer a caller wants the answer text in
// and the caller's callbacks, together with the per-run parts built with it
// (state, stream processor, step tree bounded by the settings, the step
// server start times and the thinking controller sharing them). Renderers
// are made by the factories in factory.hpp.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "console/console.hpp"
#include "rovid_uve/utils/rendering/renderer/config.hpp"
#include "rovid_uve/utils/rendering/renderer/stream.hpp"
#include "rovid_uve/utils/rendering/renderer/thinking.hpp"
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
  // When given, the run's answer text is collected in this very buffer.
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
  // The caller's buffer, or the renderer's own.
  TranscriptBuffer& transcript_buffer() { return *transcript_buffer_; }
  const std::shared_ptr<TranscriptBuffer>& shared_transcript_buffer() const { return transcript_buffer_; }
  const RendererCallbacks& callbacks() const { return callbacks_; }
  RendererState& state() { return state_; }
  StreamProcessor& stream_processor() { return stream_processor_; }
  StepManager& steps() { return *steps_; }
  StepServerStartTimes& step_server_start_times() { return step_server_start_times_; }
  ThinkingScopeController& thinking_controller() { return *thinking_controller_; }

 private:
  std::shared_ptr<console::Console> console_;
  RendererConfig cfg_;
  bool verbose_;
  StreamProcessor stream_processor_;
  RendererState state_;
  std::shared_ptr<TranscriptBuffer> transcript_buffer_;
  RendererCallbacks callbacks_;
  std::unique_ptr<StepManager> steps_;
  StepServerStartTimes step_server_start_times_;
  std::unique_ptr<ThinkingScopeController> thinking_controller_;
};

}  // namespace rovid_uve
