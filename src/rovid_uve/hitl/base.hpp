// The vocabulary of approvals: what a human decided about a tool call that
// waited for a decision.
#pragma once

#include <string_view>

namespace rovid_uve {

enum class HITLDecision { APPROVED, REJECTED, SKIPPED };

// "approved", "rejected", "skipped": what is sent to the platform.
constexpr std::string_view wire_value(HITLDecision decision) noexcept {
  switch (decision) {
    case HITLDecision::APPROVED: return "approved";
    case HITLDecision::REJECTED: return "rejected";
    case HITLDecision::SKIPPED: return "skipped";
  }
  return "rejected";
}

}  // namespace rovid_uve
