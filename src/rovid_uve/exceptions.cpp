#include "rovid_uve/exceptions.hpp"

#include <array>
#include <utility>

#include "base/pyrepr.hpp"
#include "rovid_uve/utils/pytext.hpp"

namespace rovid_uve {

namespace descriptors {
#define ROVID_UVE_DESCRIPTOR(fn, category, code, retryable) \
  const ErrorDescriptor& fn() {                             \
    static const ErrorDescriptor d(category, code, retryable); \
    return d;                                               \
  }
ROVID_UVE_DESCRIPTOR(unknown, "unknown", "SDK_UNKNOWN_ERROR", false)
ROVID_UVE_DESCRIPTOR(network, "network", "SDK_NETWORK_UNREACHABLE", true)
ROVID_UVE_DESCRIPTOR(timeout, "timeout", "SDK_TIMEOUT", true)
ROVID_UVE_DESCRIPTOR(rate_limit, "rate_limit", "SDK_RATE_LIMITED", true)
ROVID_UVE_DESCRIPTOR(auth, "auth", "SDK_AUTH_FAILED", false)
ROVID_UVE_DESCRIPTOR(permission, "permission", "SDK_PERMISSION_DENIED", false)
ROVID_UVE_DESCRIPTOR(validation, "validation", "SDK_INVALID_REQUEST", false)
ROVID_UVE_DESCRIPTOR(conflict, "conflict", "SDK_RESOURCE_CONFLICT", false)
ROVID_UVE_DESCRIPTOR(server, "server", "SDK_SERVER_ERROR", true)
#undef ROVID_UVE_DESCRIPTOR
}  // namespace descriptors

APIError::APIError(std::string message, const APIErrorOptions& options,
                   const ErrorDescriptor& class_default)
    : ZIDError(std::move(message)) {
  const ErrorDescriptor& descriptor =
      options.status_code ? get_error_descriptor_for_status(options.status_code) : class_default;
  const std::optional<bool> payload_retryable = coerce_retryable_from_payload(options.payload);
  status_code_ = options.status_code;
  error_type_ = options.error_type;
  payload_ = options.payload;
  request_id_ = options.request_id;
  category_ = (options.category && !options.category->empty()) ? *options.category : descriptor.category();
  error_code_ = (options.error_code && !options.error_code->empty()) ? *options.error_code
                                                                      : descriptor.error_code();
  if (options.retryable) {
    retryable_ = *options.retryable;
  } else if (payload_retryable) {
    retryable_ = *payload_retryable;
  } else {
    retryable_ = descriptor.retryable();
  }
}

namespace {

std::string timeout_message(const base::Json& seconds, const std::optional<std::string>& agent_name) {
  std::string message = "Agent execution timed out after " + base::py_str(seconds) + " seconds";
  if (agent_name && !agent_name->empty()) message += " for agent '" + *agent_name + "'";
  return message;
}

template <class E>
std::exception_ptr make_error(std::string message, const APIErrorOptions& options) {
  return std::make_exception_ptr(E(std::move(message), options));
}

template <class E>
constexpr ExceptionClass class_of(std::string_view name) {
  return ExceptionClass{name, &make_error<E>};
}

}  // namespace

AgentTimeoutError::AgentTimeoutError(base::Json timeout_seconds, std::optional<std::string> agent_name)
    : TimeoutError(timeout_message(timeout_seconds, agent_name)),
      timeout_seconds_(std::move(timeout_seconds)),
      agent_name_(std::move(agent_name)) {}

const ErrorDescriptor& get_error_descriptor_for_status(std::optional<int> status_code) {
  if (!status_code) return descriptors::unknown();
  switch (*status_code) {
    case 400:
    case 422: return descriptors::validation();
    case 401: return descriptors::auth();
    case 403: return descriptors::permission();
    case 408:
    case 504: return descriptors::timeout();
    case 409: return descriptors::conflict();
    case 429: return descriptors::rate_limit();
    case 500:
    case 502:
    case 503: return descriptors::server();
    default: return descriptors::unknown();
  }
}

const ExceptionClass& get_exception_class_for_status(std::optional<int> status_code) {
  static const ExceptionClass validation = class_of<ValidationError>("ValidationError");
  static const ExceptionClass auth = class_of<AuthenticationError>("AuthenticationError");
  static const ExceptionClass forbidden = class_of<ForbiddenError>("ForbiddenError");
  static const ExceptionClass not_found = class_of<NotFoundError>("NotFoundError");
  static const ExceptionClass timeout = class_of<TimeoutError>("TimeoutError");
  static const ExceptionClass conflict = class_of<ConflictError>("ConflictError");
  static const ExceptionClass rate_limit = class_of<RateLimitError>("RateLimitError");
  static const ExceptionClass server = class_of<ServerError>("ServerError");
  if (!status_code) return validation;
  switch (*status_code) {
    case 400:
    case 422: return validation;
    case 401: return auth;
    case 403: return forbidden;
    case 404: return not_found;
    case 408:
    case 504: return timeout;
    case 409: return conflict;
    case 429: return rate_limit;
    case 500:
    case 502:
    case 503: return server;
    default: return validation;
  }
}

std::optional<std::string> extract_request_id(const HeaderLookup& lookup) {
  for (const auto name : kRequestIdHeaders) {
    const std::optional<base::Json> value = lookup(name);
    if (!value || !value->is_string()) continue;
    std::string text = pytext::strip(value->get_ref<const std::string&>());
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

std::optional<std::string> extract_request_id(const base::Json* headers) {
  if (!headers) return std::nullopt;
  // Only a mapping offers the look-up; anything else fails like a missing `get`.
  if (!headers->is_object()) {
    throw base::AttributeError("'" + base::py_type_name(*headers) + "' object has no attribute 'get'");
  }
  return extract_request_id([headers](std::string_view name) -> std::optional<base::Json> {
    auto it = headers->find(std::string(name));
    if (it == headers->end()) return std::nullopt;
    return *it;
  });
}

std::optional<std::string> extract_request_id(const std::map<std::string, std::string>* headers) {
  if (!headers) return std::nullopt;
  return extract_request_id([headers](std::string_view name) -> std::optional<base::Json> {
    auto it = headers->find(std::string(name));
    if (it == headers->end()) return std::nullopt;
    return base::Json(it->second);
  });
}

std::optional<bool> coerce_retryable_from_payload(const std::optional<base::Json>& payload) {
  if (!payload || !payload->is_object()) return std::nullopt;
  auto it = payload->find("retryable");
  if (it == payload->end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace rovid_uve
