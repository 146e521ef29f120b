// The console renderer as the run streaming drives it.
#include <memory>
#include <utility>

#include "rovid_uve/client/detail/agents_run_internal.hpp"
#include "rovid_uve/client/run_rendering.hpp"

namespace rovid_uve::detail {

std::shared_ptr<RunRenderer> rich_run_renderer(std::shared_ptr<RichStreamRenderer> renderer) {
  return rovid_uve::rich_run_renderer(std::move(renderer));
}

}  // namespace rovid_uve::detail
