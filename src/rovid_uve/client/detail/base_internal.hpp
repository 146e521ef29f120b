// The machinery behind BaseClient's REST calls: the attempt loop, response
// reading and error shaping. Internal to the SDK; the REST clients reach it
// only through BaseClient's protected calls.
//
//   perform_request   liveness check, one total time-out budget, up to four
//                     attempts with jittered back-off on connect failures,
//                     time-outs and the statuses 408/429/500/502/503/504;
//   handle_response   judges the response, parses the body by content type
//                     and unwraps the platform's {"success", "data"} envelope;
//   error shaping     a failed response or transport failure becomes an
//                     APIError subclass with status, error type, payload,
//                     request id and a readable message (error_format.hpp).
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "http/errors.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "http/session.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/client/detail/retry_internal.hpp"
#include "rovid_uve/client/retry.hpp"
#include "rovid_uve/exceptions.hpp"

namespace rovid_uve::detail {

// The session shared by an owning client and its sub-clients. When the owner
// replaces its session, every sub-client sees the new one.
struct SessionHolder {
  mutable std::mutex mutex;
  std::shared_ptr<http::Session> session;
};

// What the functions below need of a client beyond its public face.
struct BaseClientAccess {
  static void ensure_session_alive(BaseClient& client) { client.ensure_session_alive(); }
  static const Timing& timing(const BaseClient& client) { return client.timing(); }
  static void store_last_response(BaseClient& client, const http::Response& response) {
    client.store_last_response(response);
  }
  static std::optional<std::string> extract_request_id(const BaseClient& client, const RequestIdSources& sources) {
    return client.extract_request_id(sources);
  }
  // The client's REST call, for SDK parts that post through a client they
  // are handed (the remote approval handler).
  static base::Json request(BaseClient& client, std::string_view method, std::string_view endpoint,
                            const RequestOptions& options = {}) {
    return client.request(method, endpoint, options);
  }
};

// The shaped error of a failed request: the exception to throw and a view of
// it as an APIError.
class ShapedError {
 public:
  ShapedError() = default;
  explicit ShapedError(std::exception_ptr error);

  explicit operator bool() const noexcept { return error_ != nullptr; }
  const APIError& operator*() const noexcept { return *api_; }
  const APIError* operator->() const noexcept { return api_; }
  const std::exception_ptr& exception() const noexcept { return error_; }
  void set_cause(std::exception_ptr cause) const;
  [[noreturn]] void raise() const { std::rethrow_exception(error_); }

 private:
  std::exception_ptr error_;
  APIError* api_ = nullptr;
};

// The named parts of a shaped API error.
struct ApiErrorFields {
  std::optional<std::string> error_type;
  std::optional<base::Json> payload;
  std::optional<std::string> request_id;
  const ExceptionClass* exception_class = nullptr;
  std::optional<std::string> category;
  std::optional<std::string> error_code;
  std::optional<bool> retryable;
};

// --- the attempt loop --------------------------------------------------------
http::Response perform_request(BaseClient& client, std::string_view method, std::string_view endpoint,
                               const RequestOptions& options = {});
// The options of one attempt: the request's, with a time-out capped to what
// remains of the budget.
http::RequestOptions attempt_request_options(const BaseClient& client, const RequestOptions& options,
                                             const TimeoutSetting& timeout_arg, double request_started_at,
                                             TimeoutBudget timeout_budget);
struct AttemptContext {
  std::string_view method;
  std::string_view endpoint;
  int attempt;
  const RetryPolicy& policy;
  double request_started_at;
  TimeoutBudget timeout_budget;
};
// (the response, nothing) on a status below 400; (nothing, its error) when
// another attempt follows; throws when none does.
std::pair<std::optional<http::Response>, ShapedError> handle_response_attempt(BaseClient& client,
                                                                              http::Response response,
                                                                              const AttemptContext& context);
// The shaped error when another attempt follows; throws when none does.
ShapedError handle_transport_error(const BaseClient& client, const http::TransportError& error,
                                   const AttemptContext& context);
bool is_retryable_transport_error(const http::TransportError& error);

// --- responses -----------------------------------------------------------------
base::Json handle_response(const BaseClient& client, http::Response& response, bool unwrap = true);
base::Json parse_response_content(const http::Response& response);
base::Json handle_success_response(const BaseClient& client, base::Json parsed, const http::Response* response,
                                   bool unwrap);
bool is_no_content_response(const http::Response& response);
bool is_success_status(const http::Response& response);
std::optional<base::Json> parse_error_json(const http::Response& response);

// --- error shaping -------------------------------------------------------------
[[noreturn]] void handle_error_response(const BaseClient& client, http::Response& response);
std::pair<ShapedError, std::optional<std::string>> build_api_error_from_response(const BaseClient& client,
                                                                                 const http::Response& response);
ShapedError create_api_error(std::optional<int> status, std::string_view message, const ApiErrorFields& fields = {});
ShapedError create_transport_error(const BaseClient& client, const http::TransportError& failure,
                                   std::string_view method, std::string_view endpoint);

}  // namespace rovid_uve::detail
