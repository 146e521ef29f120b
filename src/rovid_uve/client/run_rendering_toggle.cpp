// The transcript toggle as the stream loops drive it.
#include "rovid_uve/client/run_rendering.hpp"
#include "rovid_uve/utils/rendering/renderer/toggle.hpp"
#include "rovid_uve/utils/rendering/renderer/transcript_mode.hpp"

namespace rovid_uve {

TranscriptToggleBinding::TranscriptToggleBinding(std::shared_ptr<TranscriptToggleController> controller,
                                                 TranscriptModeMixin& renderer)
    : controller_(std::move(controller)), renderer_(renderer) {}

bool TranscriptToggleBinding::enabled() const { return controller_ && controller_->enabled(); }

void TranscriptToggleBinding::on_stream_start() { controller_->on_stream_start(renderer_); }

void TranscriptToggleBinding::poll() { controller_->poll(renderer_); }

void TranscriptToggleBinding::on_stream_complete() { controller_->on_stream_complete(); }

}  // namespace rovid_uve
