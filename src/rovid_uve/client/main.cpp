#include "rovid_uve/client/main.hpp"

#include <chrono>

#include "base/ascii.hpp"
#include "base/logging.hpp"
#include "rovid_uve/audio_interface/registry.hpp"

namespace rovid_uve {

namespace {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

DiagnosticsResult result_of(DiagnosticsStatus status, std::optional<std::string> error_code, bool retryable,
                            double start, std::string request_id, std::string message) {
  return {status, std::move(error_code), retryable, (now_seconds() - start) * 1000.0, std::move(request_id),
          std::string(kHealthCheckPath), std::move(message)};
}

std::string or_text(const std::string& value, const char* fallback) { return value.empty() ? fallback : value; }

}  // namespace

Client::Client(const BaseClientOptions& options)
    : BaseClient(options),
      agents(BaseClientOptions{.parent_client = this}),
      tools(BaseClientOptions{.parent_client = this}),
      mcps(BaseClientOptions{.parent_client = this}),
      schedules(BaseClientOptions{.parent_client = this}),
      hitl(BaseClientOptions{.parent_client = this}) {}

void Client::set_timeout(double seconds) {
  BaseClient::set_timeout(seconds);
  // The session is shared through one holder, so the sub-clients already
  // use the new one; they take the new time-out for their requests too.
  for (BaseClient* sub : std::initializer_list<BaseClient*>{&agents, &tools, &mcps, &schedules, &hitl}) {
    try {
      sub->set_timeout(seconds);
    } catch (const std::exception& e) {
      client_logger().warning("Failed to propagate http_client to sub-clients during timeout update: %s",
                              std::string(e.what()));
      return;
    }
  }
}

DiagnosticsResult Client::probe_diagnostics() {
  const double start = now_seconds();
  try {
    request("GET", kHealthCheckPath);
    return result_of(DiagnosticsStatus::HEALTHY, std::nullopt, false, start, extract_request_id().value_or(""),
                     "API is healthy");
  } catch (const AuthenticationError& e) {
    return result_of(DiagnosticsStatus::AUTH_ERROR, or_text(e.error_code(), "AUTH_ERROR"), e.retryable(), start,
                     e.request_id().value_or(""), e.what());
  } catch (const NetworkError& e) {
    return result_of(DiagnosticsStatus::TRANSPORT_ERROR, or_text(e.error_code(), "TRANSPORT_ERROR"), e.retryable(),
                     start, e.request_id().value_or(""), e.what());
  } catch (const APIError& e) {
    const int status = e.status_code().value_or(0);
    DiagnosticsStatus outcome = DiagnosticsStatus::UNHEALTHY;
    std::string code = or_text(e.error_code(), "UNKNOWN_ERROR");
    if (status == 401 || status == 403) {
      outcome = DiagnosticsStatus::AUTH_ERROR;
      code = or_text(e.error_code(), "AUTH_ERROR");
    } else if (status >= 400 && status < 500) {
      outcome = DiagnosticsStatus::READINESS_ERROR;
    }
    return result_of(outcome, code, e.retryable(), start, e.request_id().value_or(""), e.what());
  } catch (const std::exception& e) {
    const std::string text = e.what();
    const std::string lower = base::ascii::lower(text);
    if (text.find("401") != std::string::npos || lower.find("unauthorized") != std::string::npos) {
      return result_of(DiagnosticsStatus::AUTH_ERROR, "AUTH_ERROR", false, start, "", text);
    }
    if (lower.find("connection") != std::string::npos || lower.find("timeout") != std::string::npos) {
      return result_of(DiagnosticsStatus::TRANSPORT_ERROR, "TRANSPORT_ERROR", true, start, "", text);
    }
    return result_of(DiagnosticsStatus::UNHEALTHY, "UNKNOWN_ERROR", false, start, "", text);
  }
}

}  // namespace rovid_uve
