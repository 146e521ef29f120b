// The typed outcome of a connection probe: healthy or not, and when not,
// whether the transport, the credentials or the platform's readiness failed.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace rovid_uve {

enum class DiagnosticsStatus {
  HEALTHY,
  UNHEALTHY,
  TRANSPORT_ERROR,
  AUTH_ERROR,
  READINESS_ERROR,
};

// "healthy", "unhealthy", "transport_error", "auth_error", "readiness_error".
std::string_view to_value(DiagnosticsStatus status);
// "HEALTHY", ...
std::string_view member_name(DiagnosticsStatus status);
// The member of that value; base::ValueError "'<value>' is not a valid
// DiagnosticsStatus" for any other value.
DiagnosticsStatus diagnostics_status_from_value(std::string_view value);

struct DiagnosticsResult {
  DiagnosticsStatus status;
  std::optional<std::string> error_code;
  bool retryable;
  double latency_ms;
  std::string request_id;
  std::string probe = "/health-check";
  std::string message = "";

  friend bool operator==(const DiagnosticsResult&, const DiagnosticsResult&) = default;
};

// DiagnosticsResult(status=<DiagnosticsStatus.AUTH_ERROR: 'auth_error'>, error_code='...', ...)
std::string repr(const DiagnosticsResult& result);
std::ostream& operator<<(std::ostream& out, const DiagnosticsResult& result);

}  // namespace rovid_uve
