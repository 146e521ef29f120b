#include "rovid_uve/hitl/base.hpp"

#include <ostream>

#include "base/pyrepr.hpp"

namespace rovid_uve {

namespace {
std::string_view member_name(HITLDecision decision) noexcept {
  switch (decision) {
    case HITLDecision::APPROVED: return "APPROVED";
    case HITLDecision::REJECTED: return "REJECTED";
    case HITLDecision::SKIPPED: return "SKIPPED";
  }
  return "REJECTED";
}
}  // namespace

std::string to_string(HITLDecision decision) { return "HITLDecision." + std::string(member_name(decision)); }

std::ostream& operator<<(std::ostream& out, HITLDecision decision) { return out << to_string(decision); }

std::string repr(const HITLRequest& request) {
  return "HITLRequest(request_id=" + base::py_repr(request.request_id) +
         ", tool_name=" + base::py_repr(request.tool_name) + ", tool_args=" + base::py_repr(request.tool_args) +
         ", timeout_at=" + base::py_repr(request.timeout_at) +
         ", timeout_seconds=" + base::py_repr(request.timeout_seconds) +
         ", hitl_metadata=" + base::py_repr(request.hitl_metadata) +
         ", tool_metadata=" + base::py_repr(request.tool_metadata) + ")";
}

std::ostream& operator<<(std::ostream& out, const HITLRequest& request) { return out << repr(request); }

std::string repr(const HITLResponse& response) {
  return "HITLResponse(decision=<" + to_string(response.decision) + ": " +
         base::py_repr(std::string(wire_value(response.decision))) + ">, operator_input=" +
         (response.operator_input ? base::py_repr(*response.operator_input) : std::string("None")) + ")";
}

std::ostream& operator<<(std::ostream& out, const HITLResponse& response) { return out << repr(response); }

}  // namespace rovid_uve
