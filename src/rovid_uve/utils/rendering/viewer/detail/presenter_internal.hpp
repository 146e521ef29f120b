// The steps of the post-run viewer, open to their tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/utils/rendering/state.hpp"
#include "rovid_uve/utils/rendering/steps/manager.hpp"
#include "rovid_uve/utils/rendering/viewer/presenter.hpp"

namespace rovid_uve::viewer_detail {

RendererState build_renderer_state(const ViewerContext& ctx);
// The step tree replayed from the stored events (default bound of 200
// steps); events the tree rejects are dropped.
std::unique_ptr<StepManager> build_steps_from_events(const std::vector<base::Json>& events);
// {"metadata", "status", "task_state", "content", "task_id", "context_id"},
// or none for an event without a metadata mapping or a text step id.
std::optional<base::Json> coerce_step_event(const base::Json& event);
base::Json merge_meta(const ViewerContext& ctx);
std::optional<std::string> extract_query_from_manifest(const ViewerContext& ctx);
// "12.00s" from the first "final_response" event with a numeric time.
std::optional<std::string> extract_final_duration(const std::vector<base::Json>& events);

}  // namespace rovid_uve::viewer_detail
