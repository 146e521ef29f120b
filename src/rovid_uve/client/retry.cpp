#include "rovid_uve/client/detail/retry_internal.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

namespace rovid_uve {

namespace {

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void sleep_seconds(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double shared_uniform(double low, double high) {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  if (low > high) std::swap(low, high);
  std::lock_guard lock(mutex);
  // The closed interval: nextafter includes the upper end.
  std::uniform_real_distribution<double> dist(low, std::nextafter(high, high + 1.0));
  return std::min(dist(generator), high);
}

}  // namespace

const Timing& Timing::system() {
  static const Timing timing{steady_seconds, sleep_seconds, shared_uniform};
  return timing;
}

double RetryPolicy::get_backoff_delay(int attempt) const {
  return get_backoff_delay(attempt, Timing::system());
}

double RetryPolicy::get_backoff_delay(int attempt, const Timing& timing) const {
  double delay = base_delay * std::pow(2.0, attempt - 1);
  const double jitter_range = delay * jitter;
  delay += timing.uniform(-jitter_range, jitter_range);
  return std::min(std::max(delay, 0.1), max_delay);
}

bool RetryPolicy::should_retry(int attempt, double elapsed, TimeoutBudget budget) const {
  if (attempt >= max_attempts) return false;
  if (budget && elapsed >= *budget) return false;
  return true;
}

namespace detail {

bool is_retryable_http_status(int status_code) {
  return get_error_descriptor_for_status(status_code).retryable();
}

TimeoutBudget resolve_timeout_budget(const TimeoutSetting& request_timeout,
                                     std::optional<double> default_timeout) {
  if (std::holds_alternative<UnsetTimeout>(request_timeout)) return default_timeout;
  if (std::holds_alternative<NoTimeout>(request_timeout)) return std::nullopt;
  if (const auto* seconds = std::get_if<double>(&request_timeout)) return *seconds;
  const auto& structured = std::get<StructuredTimeout>(request_timeout);
  if (structured.timeout) return structured.timeout;
  if (structured.connect || structured.read || structured.write || structured.pool) return std::nullopt;
  return default_timeout;
}

std::optional<double> remaining_timeout_budget(double started_at, TimeoutBudget timeout_budget,
                                               const Timing& timing) {
  if (!timeout_budget) return std::nullopt;
  return std::max(*timeout_budget - (timing.monotonic() - started_at), 0.0);
}

std::optional<double> cap_timeout_component(std::optional<double> component_timeout,
                                            double remaining_budget) {
  if (!component_timeout) return std::nullopt;
  return std::min(*component_timeout, remaining_budget);
}

TimeoutSetting cap_request_timeout(const TimeoutSetting& request_timeout, const CapOptions& options) {
  if (std::holds_alternative<NoTimeout>(request_timeout) || !options.remaining_budget) {
    return request_timeout;
  }
  const double remaining = *options.remaining_budget;
  if (std::holds_alternative<UnsetTimeout>(request_timeout)) {
    // The client's time-out is always a number; without one only the budget bounds.
    return options.default_timeout ? std::min(*options.default_timeout, remaining) : remaining;
  }
  if (const auto* seconds = std::get_if<double>(&request_timeout)) return std::min(*seconds, remaining);
  const auto& given = std::get<StructuredTimeout>(request_timeout);
  StructuredTimeout capped;
  capped.timeout = std::min(given.timeout.value_or(remaining), remaining);
  capped.connect = cap_timeout_component(given.connect, remaining);
  capped.read = cap_timeout_component(given.read, remaining);
  capped.write = cap_timeout_component(given.write, remaining);
  capped.pool = cap_timeout_component(given.pool, remaining);
  return capped;
}

bool can_retry_within_timeout_budget(double started_at, TimeoutBudget timeout_budget, double delay,
                                     const Timing& timing) {
  const auto remaining = remaining_timeout_budget(started_at, timeout_budget, timing);
  if (!remaining) return true;
  return delay < *remaining;
}

}  // namespace detail

}  // namespace rovid_uve
