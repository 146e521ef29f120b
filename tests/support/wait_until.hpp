// Waiting for another thread's work to show: polls a condition every 2 ms
// until it holds or the time limit passes.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace zid_test {

// Whether `done` came to hold within `limit`.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace zid_test
