// Retry rules and the total time-out budget of one REST request.
//
// A time-out given for a request is a budget for the whole request, retries
// and waits included: it is fixed once before the first attempt, every
// attempt is sent with a time-out capped to what remains, and a retry is
// allowed only while the budget still leaves room for it. The budget
// arithmetic lives in client/detail/retry_internal.hpp.
//
// The clock, the sleep and the random draw are reached through `Timing`, so
// tests can run the retry loop instantly and deterministically.
#pragma once

#include <functional>
#include <optional>
#include <variant>

#include "rovid_uve/exceptions.hpp"

namespace rovid_uve {

// Where time and chance come from.
struct Timing {
  // Seconds of a monotonic clock.
  std::function<double()> monotonic;
  // Blocks the calling thread for that many seconds.
  std::function<void(double)> sleep;
  // A uniform draw from the closed interval [low, high].
  std::function<double(double low, double high)> uniform;

  // The steady clock, a real sleep and one process-wide generator (safe to
  // draw from on several threads).
  static const Timing& system();
};

// The caller gave no time-out: the client's own time-out applies.
struct UnsetTimeout {
  friend constexpr bool operator==(UnsetTimeout, UnsetTimeout) { return true; }
};
inline constexpr UnsetTimeout kUnsetTimeout{};

// The caller asked for no limit at all.
struct NoTimeout {
  friend constexpr bool operator==(NoTimeout, NoTimeout) { return true; }
};
inline constexpr NoTimeout kNoTimeout{};

// Per-phase time-outs in seconds (an absent phase has no limit), with an
// optional overall value.
struct StructuredTimeout {
  std::optional<double> timeout;
  std::optional<double> connect;
  std::optional<double> read;
  std::optional<double> write;
  std::optional<double> pool;
  friend bool operator==(const StructuredTimeout&, const StructuredTimeout&) = default;
};

// What a request's time-out may be.
using TimeoutSetting = std::variant<UnsetTimeout, NoTimeout, double, StructuredTimeout>;

// Seconds for the whole request, or none for no total limit.
using TimeoutBudget = std::optional<double>;

struct RetryPolicy {
  int max_attempts = 4;
  double base_delay = 0.5;
  double max_delay = 10.0;
  double jitter = 0.25;

  bool is_retryable(const APIError& error) const { return error.retryable(); }

  // The wait in seconds after the 1-based `attempt` failed: exponential
  // back-off with a uniform spread of +/- jitter, floored at 0.1 seconds,
  // then capped at max_delay.
  double get_backoff_delay(int attempt) const;
  double get_backoff_delay(int attempt, const Timing& timing) const;

  bool should_retry(int attempt, double elapsed = 0.0, TimeoutBudget budget = std::nullopt) const;
};

}  // namespace rovid_uve
