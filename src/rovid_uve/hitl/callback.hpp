// Stops a run's live display while an approval prompt asks, and brings it
// back afterwards, without knowing the renderer's type.
//
//   auto pause_resume = std::make_shared<PauseResumeCallback>();
//   LocalPromptHandler handler({.pause_resume_callback = pause_resume});
//   ...                                   // later, once the run's renderer exists
//   pause_resume->set_renderer(renderer); // any object with shutdown_live() / ensure_live()
//
// pause() calls the renderer's shutdown_live() (stop the live display and
// forget it), resume() its ensure_live() (start a live display again and
// refresh it, unless the renderer is in a mode without one). A renderer that
// lacks one of the two makes the matching call do nothing; so does having no
// renderer. Errors of the renderer reach the caller. No paused state is
// kept: two pauses stop twice, and resume starts whether or not a pause came
// first.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace rovid_uve {

class PauseResumeCallback {
 public:
  // The renderer's two live-display operations; an empty one is missing.
  struct LiveDisplay {
    std::function<void()> shutdown_live;
    std::function<void()> ensure_live;
  };

  PauseResumeCallback() = default;
  PauseResumeCallback(const PauseResumeCallback&) = delete;
  PauseResumeCallback& operator=(const PauseResumeCallback&) = delete;
  virtual ~PauseResumeCallback() = default;

  // Attaches a renderer through its operations, replacing any earlier one;
  // nothing detaches.
  void set_renderer(std::optional<LiveDisplay> renderer);
  // Attaches a renderer object, binding whichever of shutdown_live() and
  // ensure_live() it has; a null pointer detaches. The holder shares it.
  template <class R>
  void set_renderer(std::shared_ptr<R> renderer) {
    if (!renderer) return set_renderer(std::nullopt);
    LiveDisplay display;
    if constexpr (requires(R& r) { r.shutdown_live(); }) display.shutdown_live = [renderer] { renderer->shutdown_live(); };
    if constexpr (requires(R& r) { r.ensure_live(); }) display.ensure_live = [renderer] { renderer->ensure_live(); };
    set_renderer(std::move(display));
  }

  virtual void pause();
  virtual void resume();

 private:
  std::optional<LiveDisplay> current() const;

  mutable std::mutex mutex_;  // the attachment may come from another thread than the prompt
  std::optional<LiveDisplay> renderer_;
};

}  // namespace rovid_uve
