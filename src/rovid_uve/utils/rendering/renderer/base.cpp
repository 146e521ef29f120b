#include "rovid_uve/utils/rendering/renderer/base.hpp"

namespace rovid_uve {

RichStreamRenderer::RichStreamRenderer(RichStreamRendererOptions options)
    : console_(options.console ? std::move(options.console) : std::make_shared<console::Console>()),
      cfg_(options.cfg.value_or(RendererConfig{})),
      verbose_(options.verbose),
      transcript_buffer_(options.transcript_buffer ? std::move(options.transcript_buffer)
                                                   : std::make_shared<TranscriptBuffer>()),
      callbacks_(options.callbacks ? std::move(*options.callbacks) : RendererCallbacks{}),
      steps_(std::make_unique<StepManager>(cfg_.summary_max_steps ? base::Json(*cfg_.summary_max_steps)
                                                                  : base::Json(nullptr))),
      thinking_controller_(std::make_unique<ThinkingScopeController>(*steps_, step_server_start_times_)) {}

}  // namespace rovid_uve
