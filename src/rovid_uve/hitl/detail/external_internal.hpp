// The inner parts of ExternalWaiterPromptHandler.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "base/json.hpp"

namespace rovid_uve::detail {

inline constexpr std::array<std::string_view, 3> kSupportedDecisions = {"approved", "rejected", "skipped"};

// A waiter's answer as a decision text and an operator input (text or
// nothing). Never fails: an answer of another shape is ("skipped", nothing),
// with a warning for a wrong request id and for an unsupported decision.
std::pair<std::string, std::optional<std::string>> normalize_waiter_result(const std::string& expected_request_id,
                                                                           const base::Json& result);

// One waiter thread; `thread` last, so dropping the task joins it first.
struct WaiterTask {
  bool finished = false;  // under the handler's mutex
  std::jthread thread;
};

}  // namespace rovid_uve::detail
