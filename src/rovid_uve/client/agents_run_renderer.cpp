// The console renderer as the run streaming drives it.
#include <memory>
#include <utility>

#include "rovid_uve/client/detail/agents_run_internal.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"

namespace rovid_uve::detail {
namespace {

// Hands the run's metadata, events and completion to the console renderer;
// its Ctrl+T controller (when one is attached) becomes the run's key
// controller, bound to the renderer it switches.
class ConsoleRunRenderer final : public RunRenderer {
 public:
  explicit ConsoleRunRenderer(std::shared_ptr<RichStreamRenderer> renderer) : renderer_(std::move(renderer)) {}
  void on_start(const base::Json& meta) override { renderer_->on_start(meta); }
  void on_event(const base::Json& ev) override { renderer_->on_event(ev); }
  void on_complete(const RunStats& stats) override { renderer_->on_complete(stats); }
  void close() override { renderer_->close(); }
  RunKeyController* transcript_controller() override {
    const auto& controller = renderer_->transcript_controller;
    if (!controller) return nullptr;
    if (!binding_ || binding_->controller() != controller) {
      binding_ = std::make_unique<TranscriptToggleBinding>(controller, *renderer_);
    }
    return binding_.get();
  }
  RendererTextParts text_parts() override {
    return {.has_state = true,
            .state_final_text = &renderer_->state().final_text,
            .state_buffer = &renderer_->transcript_buffer()};
  }

 private:
  std::shared_ptr<RichStreamRenderer> renderer_;
  std::unique_ptr<TranscriptToggleBinding> binding_;
};

}  // namespace

std::shared_ptr<RunRenderer> rich_run_renderer(std::shared_ptr<RichStreamRenderer> renderer) {
  return std::make_shared<ConsoleRunRenderer>(std::move(renderer));
}

}  // namespace rovid_uve::detail
