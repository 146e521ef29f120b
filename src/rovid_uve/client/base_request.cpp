// The attempt loop: retries with back-off inside one total time-out budget.
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/logging.hpp"
#include "rovid_uve/client/detail/base_internal.hpp"

namespace rovid_uve::detail {

namespace {

base::Tristate<http::Timeout> to_http_timeout(const TimeoutSetting& setting) {
  if (std::holds_alternative<UnsetTimeout>(setting)) return base::unset;
  if (std::holds_alternative<NoTimeout>(setting)) return base::null;
  if (const auto* seconds = std::get_if<double>(&setting)) return http::Timeout::all(*seconds);
  const auto& structured = std::get<StructuredTimeout>(setting);
  return http::Timeout{structured.connect, structured.read, structured.write, structured.pool, structured.timeout};
}

std::string two_decimals(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

}  // namespace

bool is_retryable_transport_error(const http::TransportError& error) {
  return error.is_connect_failure() || error.is_timeout();
}

http::RequestOptions attempt_request_options(const BaseClient& client, const RequestOptions& options,
                                             const TimeoutSetting& timeout_arg, double request_started_at,
                                             TimeoutBudget timeout_budget) {
  const auto remaining =
      remaining_timeout_budget(request_started_at, timeout_budget, BaseClientAccess::timing(client));
  http::RequestOptions attempt;
  attempt.params = options.params;
  attempt.headers = options.headers;
  attempt.json = options.json;
  attempt.data = options.data;
  attempt.files = options.files;
  attempt.content = options.content;
  attempt.timeout = to_http_timeout(
      cap_request_timeout(timeout_arg, {.default_timeout = client.timeout(), .remaining_budget = remaining}));
  return attempt;
}

http::Response perform_request(BaseClient& client, std::string_view method, std::string_view endpoint,
                               const RequestOptions& options) {
  BaseClientAccess::ensure_session_alive(client);
  const Timing& timing = BaseClientAccess::timing(client);
  auto& log = client_logger();
  log.debug("Making " + std::string(method) + " request to " + std::string(endpoint));
  const RetryPolicy policy;
  const TimeoutSetting& timeout_arg = options.timeout;
  const TimeoutBudget timeout_budget = resolve_timeout_budget(timeout_arg, client.timeout());
  const double request_started_at = timing.monotonic();
  ShapedError last_api_error;

  for (int attempt = 1; attempt <= policy.max_attempts; ++attempt) {
    const AttemptContext context{method, endpoint, attempt, policy, request_started_at, timeout_budget};
    const auto attempt_options =
        attempt_request_options(client, options, timeout_arg, request_started_at, timeout_budget);
    auto session = client.http_session();
    if (!session) throw base::RuntimeError("Cannot send a request, as the client has no HTTP session.");
    std::optional<http::Response> response;
    try {
      response = session->request(method, endpoint, attempt_options);
    } catch (const http::TransportError& failure) {
      last_api_error = handle_transport_error(client, failure, context);
      continue;
    }
    auto [success, error] = handle_response_attempt(client, std::move(*response), context);
    if (success) return std::move(*success);
    last_api_error = std::move(error);
  }
  if (last_api_error) last_api_error.raise();
  create_api_error(std::nullopt, "Request failed after " + std::to_string(policy.max_attempts) + " attempts").raise();
}

std::pair<std::optional<http::Response>, ShapedError> handle_response_attempt(BaseClient& client,
                                                                              http::Response response,
                                                                              const AttemptContext& context) {
  auto& log = client_logger();
  const Timing& timing = BaseClientAccess::timing(client);
  const int status = response.status_code();
  if (status < 400) {
    log.debug("Response status: " + std::to_string(status));
    BaseClientAccess::store_last_response(client, response);
    return {std::move(response), ShapedError()};
  }
  auto [api_error, request_id] = build_api_error_from_response(client, response);
  if (!is_retryable_http_status(status)) api_error.raise();
  if (context.attempt >= context.policy.max_attempts) return {std::nullopt, std::move(api_error)};
  const double delay = context.policy.get_backoff_delay(context.attempt, timing);
  const auto backoff_ms = static_cast<long long>(std::trunc(delay * 1000.0));
  log.warning(
      "Retry scheduled error_code=%s attempt=%s max_attempts=%s next_backoff_ms=%s request_id=%s method=%s "
      "endpoint=%s status_code=%s",
      api_error->error_code(), context.attempt, context.policy.max_attempts, backoff_ms, request_id,
      context.method, context.endpoint, status);
  if (!can_retry_within_timeout_budget(context.request_started_at, context.timeout_budget, delay, timing)) {
    api_error.raise();
  }
  timing.sleep(delay);
  return {std::nullopt, std::move(api_error)};
}

ShapedError handle_transport_error(const BaseClient& client, const http::TransportError& error,
                                   const AttemptContext& context) {
  auto& log = client_logger();
  const Timing& timing = BaseClientAccess::timing(client);
  const double elapsed = timing.monotonic() - context.request_started_at;
  const auto remaining = remaining_timeout_budget(context.request_started_at, context.timeout_budget, timing);
  const std::string where = std::string(context.method) + " " + std::string(context.endpoint);
  log.warning("Request error on " + where + ", attempt " + std::to_string(context.attempt) + "/" +
              std::to_string(context.policy.max_attempts) + ": " + error.message());
  const auto shaped_with_cause = [&] {
    ShapedError shaped = create_transport_error(client, error, context.method, context.endpoint);
    // Called while the failure is being handled: keep its own kind as the cause.
    auto cause = std::current_exception();
    shaped.set_cause(cause ? cause : std::make_exception_ptr(error));
    return shaped;
  };
  if (!is_retryable_transport_error(error)) {
    log.error("Non-retryable transport error for " + where + ": " + error.message());
    shaped_with_cause().raise();
  }
  const double budget = remaining.value_or(std::numeric_limits<double>::infinity());
  if (context.policy.should_retry(context.attempt, elapsed, budget)) {
    const double delay = context.policy.get_backoff_delay(context.attempt, timing);
    log.debug("Backing off for " + two_decimals(delay) + "s before retry");
    timing.sleep(delay);
    return shaped_with_cause();
  }
  log.error("All retry attempts exhausted for " + where + ": " + error.message());
  shaped_with_cause().raise();
}

}  // namespace rovid_uve::detail
