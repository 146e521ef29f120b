// The console renderer of a run as the run streaming drives it, with its
// transcript toggle bound to it.
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"
#include "rovid_uve/utils/rendering/renderer/toggle.hpp"

namespace rovid_uve {

namespace {

RendererTextParts parts_of(RichStreamRenderer& renderer, RendererState& state) {
  TranscriptBuffer* mirror = renderer.shared_transcript_buffer().get();
  return {.has_state = true,
          .state_final_text = &state.final_text,
          .state_buffer = &state.buffer,
          .state_buffer_mirror = mirror != &state.buffer ? mirror : nullptr};
}

}  // namespace

RichStreamRunRenderer::RichStreamRunRenderer(std::shared_ptr<RichStreamRenderer> renderer)
    : renderer_(std::move(renderer)) {}

RichStreamRunRenderer::~RichStreamRunRenderer() = default;

void RichStreamRunRenderer::on_start(const base::Json& meta) { renderer_->on_start(meta); }

void RichStreamRunRenderer::on_event(const base::Json& ev) { renderer_->on_event(ev); }

void RichStreamRunRenderer::on_complete(const RunStats& stats) { renderer_->on_complete(stats); }

void RichStreamRunRenderer::close() { renderer_->close(); }

RunKeyController* RichStreamRunRenderer::transcript_controller() {
  // The controller may be attached, replaced or taken away before a stream.
  const std::shared_ptr<TranscriptToggleController>& attached = renderer_->transcript_controller;
  if (!attached) {
    toggle_.reset();
    return nullptr;
  }
  if (!toggle_ || toggle_->controller() != attached) {
    toggle_ = std::make_unique<TranscriptToggleBinding>(attached, *renderer_);
  }
  return toggle_.get();
}

RendererTextParts RichStreamRunRenderer::text_parts() { return parts_of(*renderer_, renderer_->state()); }

void RichStreamRunRenderer::use_text_parts(const std::function<void(const RendererTextParts&)>& use) {
  renderer_->with_locked_state([&](RendererState& state) { use(parts_of(*renderer_, state)); });
}

std::shared_ptr<RunRenderer> rich_run_renderer(std::shared_ptr<RichStreamRenderer> renderer) {
  return std::make_shared<RichStreamRunRenderer>(std::move(renderer));
}

}  // namespace rovid_uve
