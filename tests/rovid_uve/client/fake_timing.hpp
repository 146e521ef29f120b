// A clock that moves only when the client sleeps, with recorded waits and a
// chosen (or real) jitter draw, so retry tests run instantly.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "rovid_uve/client/retry.hpp"

namespace zid_test {

struct FakeClock {
  std::mutex mutex;
  double now = 1000.0;
  std::vector<double> sleeps;
  // Where in [low, high] the draw falls (0 low, 1 high); none: a real draw.
  std::optional<double> draw_at;

  double read() {
    std::lock_guard lock(mutex);
    return now;
  }
  void advance(double seconds) {
    std::lock_guard lock(mutex);
    now += seconds;
  }
  std::vector<double> waits() {
    std::lock_guard lock(mutex);
    return sleeps;
  }
};

inline std::shared_ptr<const rovid_uve::Timing> fake_timing(const std::shared_ptr<FakeClock>& clock) {
  return std::make_shared<const rovid_uve::Timing>(rovid_uve::Timing{
      [clock] { return clock->read(); },
      [clock](double seconds) {
        std::lock_guard lock(clock->mutex);
        clock->sleeps.push_back(seconds);
        clock->now += seconds;
      },
      [clock](double low, double high) {
        if (clock->draw_at) return low + *clock->draw_at * (high - low);
        return rovid_uve::Timing::system().uniform(low, high);
      }});
}

}  // namespace zid_test
