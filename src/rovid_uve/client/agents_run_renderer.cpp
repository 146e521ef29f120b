// The console renderer as the run streaming drives it.
#include "rovid_uve/client/detail/agents_run_internal.hpp"
#include "rovid_uve/utils/rendering/renderer/base.hpp"

namespace rovid_uve::detail {
namespace {

// Announces the run on the console renderer and hands finalisation its
// text. The renderer draws the run header and request from the metadata;
// the events, the completion and the closing are its own to add.
class ConsoleRunRenderer final : public RunRenderer {
 public:
  explicit ConsoleRunRenderer(std::shared_ptr<RichStreamRenderer> renderer) : renderer_(std::move(renderer)) {}
  void on_start(const base::Json& meta) override { renderer_->on_start(meta); }
  void on_event(const base::Json&) override {}
  void on_complete(const RunStats&) override {}
  RendererTextParts text_parts() override {
    return {.has_state = true,
            .state_final_text = &renderer_->state().final_text,
            .state_buffer = &renderer_->transcript_buffer()};
  }

 private:
  std::shared_ptr<RichStreamRenderer> renderer_;
};

}  // namespace

std::shared_ptr<RunRenderer> rich_run_renderer(std::shared_ptr<RichStreamRenderer> renderer) {
  return std::make_shared<ConsoleRunRenderer>(std::move(renderer));
}

}  // namespace rovid_uve::detail
