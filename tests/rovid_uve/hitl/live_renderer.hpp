// A stand-in for a run's stream renderer: one live region on a console,
// stopped and forgotten by shutdown_live() and started anew by ensure_live().
// A prompt may call these on another thread than the one asking is_live().
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "console/console.hpp"
#include "console/live.hpp"
#include "console/text.hpp"

namespace zid_test {

class LiveRenderer {
 public:
  LiveRenderer(console::Console& console, std::string markup) : console_(console), markup_(std::move(markup)) {}
  ~LiveRenderer() { shutdown_live(); }

  void shutdown_live() {
    std::lock_guard lock(mutex_);
    ++shutdowns;
    if (!live_) return;
    live_->stop();
    live_.reset();
  }
  void ensure_live() {
    std::lock_guard lock(mutex_);
    ++ensures;
    if (!live_) {
      live_ = std::make_unique<console::Live>(console_, console::Content(markup_),
                                              console::LiveOptions{.auto_refresh = false});
      live_->start(true);
    } else {
      live_->refresh();
    }
  }
  bool is_live() const {
    std::lock_guard lock(mutex_);
    return live_ != nullptr;
  }

  int shutdowns = 0;
  int ensures = 0;

 private:
  mutable std::mutex mutex_;
  console::Console& console_;
  std::string markup_;
  std::unique_ptr<console::Live> live_;
};

}  // namespace zid_test
