// The SDK's error tree.
//
// Every failure surfaced to callers derives from ZIDError. APIError carries
// the canonical facts of an HTTP-level failure (status, error type, payload,
// request id, category, error code, retryability); its subclasses name the
// kind. Canonical metadata comes from ErrorDescriptor values and two status
// tables that map an HTTP status to a descriptor and to an error class.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "base/errors.hpp"
#include "base/json.hpp"

namespace rovid_uve {

// Canonical metadata for a surfaced SDK failure.
class ErrorDescriptor {
 public:
  ErrorDescriptor(std::string category, std::string error_code, bool retryable)
      : category_(std::move(category)), error_code_(std::move(error_code)), retryable_(retryable) {}

  const std::string& category() const noexcept { return category_; }
  const std::string& error_code() const noexcept { return error_code_; }
  bool retryable() const noexcept { return retryable_; }

  friend bool operator==(const ErrorDescriptor&, const ErrorDescriptor&) = default;

 private:
  std::string category_;
  std::string error_code_;
  bool retryable_;
};

}  // namespace rovid_uve

// Equal descriptors hash alike, so they serve as keys of unordered containers.
template <>
struct std::hash<rovid_uve::ErrorDescriptor> {
  std::size_t operator()(const rovid_uve::ErrorDescriptor& d) const noexcept {
    std::size_t h = std::hash<std::string>{}(d.category());
    h ^= std::hash<std::string>{}(d.error_code()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h ^ (static_cast<std::size_t>(d.retryable()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

namespace rovid_uve {

// The nine canonical descriptors.
namespace descriptors {
const ErrorDescriptor& unknown();     // unknown / SDK_UNKNOWN_ERROR / not retryable
const ErrorDescriptor& network();     // network / SDK_NETWORK_UNREACHABLE / retryable
const ErrorDescriptor& timeout();     // timeout / SDK_TIMEOUT / retryable
const ErrorDescriptor& rate_limit();  // rate_limit / SDK_RATE_LIMITED / retryable
const ErrorDescriptor& auth();        // auth / SDK_AUTH_FAILED / not retryable
const ErrorDescriptor& permission();  // permission / SDK_PERMISSION_DENIED / not retryable
const ErrorDescriptor& validation();  // validation / SDK_INVALID_REQUEST / not retryable
const ErrorDescriptor& conflict();    // conflict / SDK_RESOURCE_CONFLICT / not retryable
const ErrorDescriptor& server();      // server / SDK_SERVER_ERROR / retryable
}  // namespace descriptors

class ZIDError : public base::Exception {
 public:
  using base::Exception::Exception;
  std::string_view type_name() const noexcept override { return "ZIDError"; }
  static constexpr std::string_view doc = "Base exception for ZID SDK.";
};

// The named parameters of APIError and its subclasses; all optional.
struct APIErrorOptions {
  std::optional<int> status_code;
  std::optional<std::string> error_type;
  std::optional<base::Json> payload;
  std::optional<std::string> request_id;
  std::optional<std::string> error_code;
  std::optional<std::string> category;
  std::optional<bool> retryable;
};

class APIError : public ZIDError {
 public:
  explicit APIError(std::string message, const APIErrorOptions& options = {})
      : APIError(std::move(message), options, default_error_descriptor()) {}

  std::string_view type_name() const noexcept override { return "APIError"; }
  static constexpr std::string_view doc = "Base API exception with canonical taxonomy and rich context.";
  static const ErrorDescriptor& default_error_descriptor() { return descriptors::unknown(); }

  const std::optional<int>& status_code() const noexcept { return status_code_; }
  const std::optional<std::string>& error_type() const noexcept { return error_type_; }
  const std::optional<base::Json>& payload() const noexcept { return payload_; }
  const std::optional<std::string>& request_id() const noexcept { return request_id_; }
  const std::string& category() const noexcept { return category_; }
  const std::string& error_code() const noexcept { return error_code_; }
  bool retryable() const noexcept { return retryable_; }

 protected:
  // Subclasses pass their own default descriptor, used when no status is given.
  APIError(std::string message, const APIErrorOptions& options, const ErrorDescriptor& class_default);

 private:
  std::optional<int> status_code_;
  std::optional<std::string> error_type_;
  std::optional<base::Json> payload_;
  std::optional<std::string> request_id_;
  std::string category_;
  std::string error_code_;
  bool retryable_ = false;
};

#define ROVID_UVE_API_ERROR(Name, Base, Doc, Descriptor)                               \
  class Name : public Base {                                                          \
   public:                                                                            \
    explicit Name(std::string message, const APIErrorOptions& options = {})           \
        : Base(std::move(message), options, default_error_descriptor()) {}            \
    std::string_view type_name() const noexcept override { return #Name; }            \
    static constexpr std::string_view doc = Doc;                                      \
    static const ErrorDescriptor& default_error_descriptor() { return Descriptor(); }  \
                                                                                      \
   protected:                                                                         \
    Name(std::string message, const APIErrorOptions& options, const ErrorDescriptor& d) \
        : Base(std::move(message), options, d) {}                                     \
  }

ROVID_UVE_API_ERROR(NetworkError, APIError,
                    "Network connectivity failed before receiving an HTTP response.",
                    descriptors::network);
ROVID_UVE_API_ERROR(AuthenticationError, APIError, "Authentication failed.", descriptors::auth);
ROVID_UVE_API_ERROR(ValidationError, APIError, "Validation failed.", descriptors::validation);
ROVID_UVE_API_ERROR(ForbiddenError, APIError, "Access forbidden.", descriptors::permission);
// The taxonomy has no not-found category.
ROVID_UVE_API_ERROR(NotFoundError, APIError, "Resource not found.", descriptors::unknown);
ROVID_UVE_API_ERROR(ConflictError, APIError, "Resource conflict.", descriptors::conflict);
// Not a ConflictError: it only shares the conflict descriptor.
ROVID_UVE_API_ERROR(AmbiguousResourceError, APIError, "Multiple resources match the query.",
                    descriptors::conflict);
ROVID_UVE_API_ERROR(ServerError, APIError, "Server error.", descriptors::server);
ROVID_UVE_API_ERROR(RateLimitError, APIError, "Rate limit exceeded.", descriptors::rate_limit);
// Unrelated to base::TimeoutError: catching one does not catch the other.
ROVID_UVE_API_ERROR(TimeoutError, APIError, "Request timeout.", descriptors::timeout);

#undef ROVID_UVE_API_ERROR

// A run exceeded its time limit.
class AgentTimeoutError : public TimeoutError {
 public:
  // `timeout_seconds` keeps its number type: 30 shows as 30, 30.0 as 30.0.
  template <class Number>
    requires std::is_arithmetic_v<Number>
  explicit AgentTimeoutError(Number timeout_seconds, std::optional<std::string> agent_name = std::nullopt)
      : AgentTimeoutError(base::Json(timeout_seconds), std::move(agent_name)) {}
  AgentTimeoutError(base::Json timeout_seconds, std::optional<std::string> agent_name);

  std::string_view type_name() const noexcept override { return "AgentTimeoutError"; }
  static constexpr std::string_view doc = "Agent execution timeout with specific duration information.";

  const base::Json& timeout_seconds() const noexcept { return timeout_seconds_; }
  const std::optional<std::string>& agent_name() const noexcept { return agent_name_; }

 private:
  base::Json timeout_seconds_;
  std::optional<std::string> agent_name_;
};

// An error class chosen by status: its name and a way to build one.
struct ExceptionClass {
  std::string_view name;
  std::exception_ptr (*make)(std::string message, const APIErrorOptions& options);

  [[noreturn]] void raise(std::string message, const APIErrorOptions& options = {}) const {
    std::rethrow_exception(make(std::move(message), options));
  }
  friend bool operator==(const ExceptionClass& a, const ExceptionClass& b) { return a.name == b.name; }
};

// Status -> descriptor; none and unlisted statuses (404 included) give the
// unknown descriptor.
const ErrorDescriptor& get_error_descriptor_for_status(std::optional<int> status_code);

// Status -> error class; none and unlisted statuses give ValidationError.
const ExceptionClass& get_exception_class_for_status(std::optional<int> status_code);

// The header names tried for a request id, in order.
inline constexpr std::string_view kRequestIdHeaders[] = {"x-request-id", "X-Request-Id"};

// A headers object's look-up: the value under a name, or none. Values that
// are not text are skipped.
using HeaderLookup = std::function<std::optional<base::Json>(std::string_view name)>;

// The request id from "x-request-id", then "X-Request-Id", with white space
// (Unicode white space included) trimmed from both ends; blank or
// non-text values move on to the next name. As exact or as case-insensitive as
// the look-up is.
std::optional<std::string> extract_request_id(const HeaderLookup& lookup);
// A plain mapping: names match exactly as written. A value that is not a
// mapping has no look-up: AttributeError.
std::optional<std::string> extract_request_id(const base::Json* headers);
std::optional<std::string> extract_request_id(const std::map<std::string, std::string>* headers);

// The boolean "retryable" at the top level of a mapping payload, or none.
std::optional<bool> coerce_retryable_from_payload(const std::optional<base::Json>& payload);

}  // namespace rovid_uve
