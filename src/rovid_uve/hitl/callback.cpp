#include "rovid_uve/hitl/callback.hpp"

namespace rovid_uve {

void PauseResumeCallback::set_renderer(std::optional<LiveDisplay> renderer) {
  std::lock_guard lock(mutex_);
  renderer_ = std::move(renderer);
}

std::optional<PauseResumeCallback::LiveDisplay> PauseResumeCallback::current() const {
  std::lock_guard lock(mutex_);
  return renderer_;
}

void PauseResumeCallback::pause() {
  const auto renderer = current();
  if (renderer && renderer->shutdown_live) renderer->shutdown_live();
}

void PauseResumeCallback::resume() {
  const auto renderer = current();
  if (renderer && renderer->ensure_live) renderer->ensure_live();
}

}  // namespace rovid_uve
