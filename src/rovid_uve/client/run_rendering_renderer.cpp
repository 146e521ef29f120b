// The renderer a run is shown on: made from a name or taken as given, with
// a new transcript buffer attached; the run's announcement; the hooks that
// drive a renderer's key controller.
#include <istream>
#include <ostream>
#include <streambuf>

#include "console/console.hpp"
#include "console/io.hpp"
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/config/constants.hpp"
#include "rovid_uve/utils/pytext.hpp"
#include "rovid_uve/utils/rendering/renderer/factory.hpp"

namespace rovid_uve {

namespace {

// A stream buffer that takes every character and keeps none.
class DiscardBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

struct DiscardStreams {
  DiscardBuffer buffer;
  std::istream in{&buffer};
  std::ostream out{&buffer};
  std::ostream err{&buffer};
};

// Streams that print nothing and keep nothing, and are no terminal.
class DiscardIO : private DiscardStreams, public console::IOStreams {
 public:
  DiscardIO() : IOStreams(DiscardStreams::in, DiscardStreams::out, DiscardStreams::err) {
    set_terminal(console::Stream::in, false);
    set_terminal(console::Stream::out, false);
    set_terminal(console::Stream::err, false);
    set_terminal_width(80);
    set_terminal_height(25);
  }
};

std::shared_ptr<console::Console> silent_console() {
  return std::make_shared<console::Console>(
      console::ConsoleOptions{.force_terminal = false, .no_color = true, .io = std::make_shared<DiscardIO>()});
}

}  // namespace

RendererSpec::RendererSpec(const base::Json& json) {
  if (json.is_string()) value = json.get<std::string>();
}

std::shared_ptr<RichStreamRenderer> AgentRunRenderingManager::create_renderer(
    const RendererSpec& renderer_spec, const CreateRendererOptions& options) const {
  auto buffer = std::make_shared<TranscriptBuffer>();
  if (const auto* given = std::get_if<std::shared_ptr<RichStreamRenderer>>(&renderer_spec.value); given && *given) {
    return _attach_buffer(*given, std::move(buffer));
  }
  const auto* name = std::get_if<std::string>(&renderer_spec.value);
  const std::string lowered = name ? pytext::lower(*name) : std::string();
  if (lowered == "silent") {
    // A silent run prints nothing anywhere: its console discards the output
    // instead of writing it to the process's output.
    const RendererFactoryOptions silent{.console = silent_console(), .transcript_buffer = buffer};
    return _attach_buffer(silent.build(RendererFactory::silent), std::move(buffer));
  }
  const RendererFactoryOptions base_options{.console = std::make_shared<console::Console>(),
                                            .transcript_buffer = buffer};
  if (lowered == "minimal") return _attach_buffer(base_options.build(RendererFactory::minimal), std::move(buffer));
  if (lowered == "verbose") return _attach_buffer(base_options.build(RendererFactory::verbose), std::move(buffer));
  if (options.verbose) return _attach_buffer(base_options.build(RendererFactory::verbose), std::move(buffer));
  // Not verbose here: the default renderer's verbose flag stays off.
  return _attach_buffer(base_options.build(RendererFactory::default_renderer), std::move(buffer));
}

std::shared_ptr<RichStreamRenderer> AgentRunRenderingManager::_attach_buffer(
    std::shared_ptr<RichStreamRenderer> renderer, std::shared_ptr<TranscriptBuffer> buffer) {
  if (renderer) renderer->captured_transcript_buffer = std::move(buffer);
  return renderer;
}

void AgentRunRenderingManager::start_renderer(RunMetadataListener& renderer, const base::Json& meta) {
  renderer.on_start(meta);
}

bool AgentRunRenderingManager::_controller_enabled(const RunKeyController* controller) {
  return controller != nullptr && controller->enabled();
}

void AgentRunRenderingManager::_start_controller(RunKeyController* controller) {
  if (_controller_enabled(controller)) controller->on_stream_start();
}

void AgentRunRenderingManager::_poll_controller(RunKeyController* controller) {
  if (_controller_enabled(controller)) controller->poll();
}

void AgentRunRenderingManager::_complete_controller(RunKeyController* controller) {
  if (_controller_enabled(controller)) controller->on_stream_complete();
}

base::Json compute_timeout_seconds(const base::Json& kwargs) {
  if (kwargs.is_object()) {
    if (const auto it = kwargs.find("timeout"); it != kwargs.end()) return *it;
  }
  return DEFAULT_AGENT_RUN_TIMEOUT;
}

}  // namespace rovid_uve
