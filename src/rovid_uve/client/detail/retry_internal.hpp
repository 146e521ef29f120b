// The total time-out budget of one REST request and the retryable statuses:
// the arithmetic the attempt loop runs on. Internal to the SDK.
#pragma once

#include <optional>

#include "rovid_uve/client/retry.hpp"

namespace rovid_uve::detail {

// Whether an HTTP status is worth another attempt (its descriptor says so):
// 408, 429, 500, 502, 503 and 504.
bool is_retryable_http_status(int status_code);

// The total budget of a request from the caller's time-out and the client's.
TimeoutBudget resolve_timeout_budget(const TimeoutSetting& request_timeout,
                                     std::optional<double> default_timeout);

// What is left of the budget now; never negative; none without a budget.
std::optional<double> remaining_timeout_budget(double started_at, TimeoutBudget timeout_budget,
                                               const Timing& timing = Timing::system());

std::optional<double> cap_timeout_component(std::optional<double> component_timeout,
                                            double remaining_budget);

struct CapOptions {
  std::optional<double> default_timeout;
  std::optional<double> remaining_budget;
};

// The time-out one attempt is sent with: the caller's, capped to what remains.
TimeoutSetting cap_request_timeout(const TimeoutSetting& request_timeout, const CapOptions& options);

// Whether a wait of `delay` seconds ends strictly before the budget does.
bool can_retry_within_timeout_budget(double started_at, TimeoutBudget timeout_budget, double delay,
                                     const Timing& timing = Timing::system());

}  // namespace rovid_uve::detail
