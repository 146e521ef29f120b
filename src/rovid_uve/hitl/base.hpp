// The vocabulary of approvals: what a human decided about a tool call that
// waited for a decision, the request that asked for it, the answer of an
// approval callback, and the callback itself.
//
//   HITLCallback callback = [](const HITLRequest& request) {
//     if (request.tool_name == "delete_file") return HITLResponse{HITLDecision::REJECTED, "not today"};
//     return HITLResponse{HITLDecision::APPROVED};
//   };
//
// A callback may also take a std::stop_token as its second argument: it is
// asked to stop when the handler that runs it is destroyed.
#pragma once

#include <concepts>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json.hpp"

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

// A decision compares equal to its text value.
constexpr bool operator==(HITLDecision decision, std::string_view text) noexcept { return wire_value(decision) == text; }

// "HITLDecision.APPROVED": how a decision reads in messages.
std::string to_string(HITLDecision decision);
std::ostream& operator<<(std::ostream& out, HITLDecision decision);

// One approval request taken from a streamed run event. Every field must be
// given when it is built. Values that arrive as something else than the
// field's type are kept in their text form (a number as request id reads
// "123", a null tool name "None").
struct HITLRequest {
  HITLRequest(std::string request_id_, std::string tool_name_, base::Json tool_args_, std::string timeout_at_,
              base::Json timeout_seconds_, base::Json hitl_metadata_, base::Json tool_metadata_)
      : request_id(std::move(request_id_)),
        tool_name(std::move(tool_name_)),
        tool_args(std::move(tool_args_)),
        timeout_at(std::move(timeout_at_)),
        timeout_seconds(std::move(timeout_seconds_)),
        hitl_metadata(std::move(hitl_metadata_)),
        tool_metadata(std::move(tool_metadata_)) {}

  std::string request_id;    // the pending request on the platform
  std::string tool_name;     // the tool whose call waits
  base::Json tool_args;      // the arguments of that call
  std::string timeout_at;    // when the decision is due, ISO 8601 ("" when not given)
  base::Json timeout_seconds;  // the seconds the platform waits, as it sent them (normally an integer)
  base::Json hitl_metadata;  // the event's whole approval-request object
  base::Json tool_metadata;  // the event's whole tool-information object

  friend bool operator==(const HITLRequest&, const HITLRequest&) = default;
};

// HITLRequest(request_id='r1', tool_name='x', tool_args={}, ...)
std::string repr(const HITLRequest& request);
std::ostream& operator<<(std::ostream& out, const HITLRequest& request);

// The answer of an approval callback.
struct HITLResponse {
  HITLDecision decision;
  std::optional<std::string> operator_input;  // notes or reason given with the decision

  friend bool operator==(const HITLResponse&, const HITLResponse&) = default;
};

// HITLResponse(decision=<HITLDecision.APPROVED: 'approved'>, operator_input=None)
std::string repr(const HITLResponse& response);
std::ostream& operator<<(std::ostream& out, const HITLResponse& response);

// What a callback gave back: a response, nothing, or some other value (a
// JSON value), which the handler refuses.
class HITLCallbackResult {
 public:
  HITLCallbackResult() = default;  // nothing
  HITLCallbackResult(std::nullopt_t) {}
  HITLCallbackResult(HITLResponse response) : value_(std::move(response)) {}
  HITLCallbackResult(std::optional<HITLResponse> response) {
    if (response) value_ = std::move(*response);
  }
  HITLCallbackResult(base::Json other) : value_(std::move(other)) {}

  bool is_none() const noexcept { return std::holds_alternative<std::monostate>(value_); }
  const HITLResponse* response() const noexcept { return std::get_if<HITLResponse>(&value_); }
  const base::Json* other() const noexcept { return std::get_if<base::Json>(&value_); }

 private:
  std::variant<std::monostate, HITLResponse, base::Json> value_;
};

// An approval callback: any callable taking an HITLRequest (and, if it
// wants, a std::stop_token) that returns an HITLResponse, an optional one,
// a JSON value or nothing. It should answer within the deadline the remote
// handler gives it; errors it lets escape count as a rejection.
class HITLCallback {
 public:
  HITLCallback() = default;  // none
  HITLCallback(std::nullptr_t) {}

  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, HITLCallback> &&
             !std::same_as<std::remove_cvref_t<F>, std::nullptr_t> &&
             (std::invocable<F&, const HITLRequest&, std::stop_token> || std::invocable<F&, const HITLRequest&>))
  HITLCallback(F f) : fn_(wrap(std::move(f))) {}

  explicit operator bool() const noexcept { return static_cast<bool>(fn_); }
  HITLCallbackResult operator()(const HITLRequest& request, std::stop_token stop = {}) const {
    return fn_(request, std::move(stop));
  }

 private:
  using Fn = std::function<HITLCallbackResult(const HITLRequest&, std::stop_token)>;

  template <class F>
  static Fn wrap(F f) {
    return [f = std::move(f)](const HITLRequest& request, std::stop_token stop) mutable -> HITLCallbackResult {
      if constexpr (std::invocable<F&, const HITLRequest&, std::stop_token>) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, const HITLRequest&, std::stop_token>>) {
          f(request, std::move(stop));
          return {};
        } else {
          return HITLCallbackResult(f(request, std::move(stop)));
        }
      } else {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, const HITLRequest&>>) {
          f(request);
          return {};
        } else {
          return HITLCallbackResult(f(request));
        }
      }
    };
  }

  Fn fn_;
};

}  // namespace rovid_uve
