#include "rovid_uve/client/diagnostics.hpp"

#include <array>
#include <utility>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"

namespace rovid_uve {

namespace {

struct Member {
  DiagnosticsStatus status;
  std::string_view name;
  std::string_view value;
};

constexpr auto kMembers = std::to_array<Member>({
    {DiagnosticsStatus::HEALTHY, "HEALTHY", "healthy"},
    {DiagnosticsStatus::UNHEALTHY, "UNHEALTHY", "unhealthy"},
    {DiagnosticsStatus::TRANSPORT_ERROR, "TRANSPORT_ERROR", "transport_error"},
    {DiagnosticsStatus::AUTH_ERROR, "AUTH_ERROR", "auth_error"},
    {DiagnosticsStatus::READINESS_ERROR, "READINESS_ERROR", "readiness_error"},
});

const Member& member_of(DiagnosticsStatus status) {
  return kMembers[static_cast<std::size_t>(status)];
}

}  // namespace

std::string_view to_value(DiagnosticsStatus status) { return member_of(status).value; }
std::string_view member_name(DiagnosticsStatus status) { return member_of(status).name; }

DiagnosticsStatus diagnostics_status_from_value(std::string_view value) {
  for (const auto& member : kMembers) {
    if (member.value == value) return member.status;
  }
  throw base::ValueError(base::py_repr(value) + " is not a valid DiagnosticsStatus");
}

std::string repr(const DiagnosticsResult& result) {
  std::string out = "DiagnosticsResult(status=<DiagnosticsStatus.";
  out += member_name(result.status);
  out += ": " + base::py_repr(to_value(result.status)) + ">";
  out += ", error_code=" + (result.error_code ? base::py_repr(*result.error_code) : std::string("None"));
  out += ", retryable=" + std::string(base::py_bool(result.retryable));
  out += ", latency_ms=" + base::py_float_repr(result.latency_ms);
  out += ", request_id=" + base::py_repr(result.request_id);
  out += ", probe=" + base::py_repr(result.probe);
  out += ", message=" + base::py_repr(result.message) + ")";
  return out;
}

std::ostream& operator<<(std::ostream& out, const DiagnosticsResult& result) {
  return out << repr(result);
}

}  // namespace rovid_uve
