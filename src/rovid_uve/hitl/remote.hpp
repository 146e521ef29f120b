// The approval handler of hosted runs.
//
//   RemoteHITLHandler handler(client, {.callback = decide});
//   for (const auto& event : run_events) {
//     if (pending_approval(event)) handler.handle_hitl_event(event);  // returns at once
//     ...
//   }
//   handler.wait_for_pending_decisions(30);
//
// Every pending approval event is parsed into an HITLRequest and handed to a
// decision thread of its own (named "hitl-" and the first eight characters
// of the request id), so that reading the stream never waits for a human.
// The thread decides (auto-approval when on, else the callback under a
// deadline taken from the request's expiry time, else a rejection) and
// posts the decision to /agents/hitl/decision through the client, with up
// to `max_retries` attempts one, two, ... seconds apart. When deciding or
// posting fails, a rejection is posted in its place; when that fails too,
// `on_unrecoverable_error` is told.
//
// A callback still running at its deadline is left to finish on its own
// thread; the request is rejected with "Callback timeout" and whatever the
// callback returns later is dropped.
//
// Threads: the handler owns every thread it starts. wait_for_pending_decisions
// waits a bounded time and joins the threads that finished; the destructor
// asks the remaining ones to stop (waits between attempts and for a callback
// end at once, and a callback taking a std::stop_token is asked to stop) and
// joins them all, so no thread outlives the handler. A decision that was not
// posted by then is dropped with a warning. The client must outlive the
// handler; it is shared, never reconfigured or closed.
//
// Logger: "rovid_uve.hitl.remote". The environment switch
// VIRAV_HITL_AUTO_APPROVE (lower-cased, equal to "true") turns auto-approval
// on when `auto_approve` is not given; it is read once, at construction.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/hitl/base.hpp"

namespace base::logging {
class Logger;
}

namespace rovid_uve {

class BaseClient;
class APIError;

namespace detail {
struct RemoteHITLHandlerAccess;
struct DecisionThread;
struct CallbackRun;
}  // namespace detail

// "rovid_uve.hitl.remote"
base::logging::Logger& hitl_remote_logger();

// The environment switch of automatic approval.
inline constexpr const char* HITL_AUTO_APPROVE_ENV = "VIRAV_HITL_AUTO_APPROVE";
// Whether the switch is on now: its value, lower-cased, equals "true".
bool hitl_auto_approve_from_env();

// The alerting hook: the request id and the failure of the fallback post.
using HITLUnrecoverableErrorHook = std::function<void(const std::string& request_id, const std::exception& error)>;

struct RemoteHITLHandlerOptions {
  HITLCallback callback;             // none: auto-approval or rejection decides
  std::optional<bool> auto_approve;  // not given: the environment switch
  int max_retries = 3;               // POST attempts per decision, the first included
  HITLUnrecoverableErrorHook on_unrecoverable_error;
};

class RemoteHITLHandler {
 public:
  // Logs a warning when there is neither a callback nor auto-approval: every
  // request is then rejected.
  explicit RemoteHITLHandler(BaseClient& client, RemoteHITLHandlerOptions options = {});
  ~RemoteHITLHandler();
  RemoteHITLHandler(const RemoteHITLHandler&) = delete;
  RemoteHITLHandler& operator=(const RemoteHITLHandler&) = delete;

  // Takes one pending approval event of a run stream and starts its decision
  // thread. A malformed event (no request id) is logged and dropped; a
  // metadata, hitl or tool_info member that is present but no object throws
  // base::AttributeError, and a thread that cannot start throws, with
  // nothing registered.
  void handle_hitl_event(const base::Json& event);

  // Waits until every decision thread registered now has finished, at most
  // `timeout` seconds (time left by threads that end early goes to the
  // others), then keeps only the threads still running, logging them.
  // base::ValueError "timeout must be positive" for 0, less or NaN.
  void wait_for_pending_decisions(double timeout = 30.0);

  bool auto_approve() const noexcept { return auto_approve_; }
  int max_retries() const noexcept { return max_retries_; }

 private:
  friend struct detail::RemoteHITLHandlerAccess;

  // --- intake (stream thread) -------------------------------------------------
  HITLRequest parse_hitl_request(const base::Json& event) const;

  // --- decision threads ---------------------------------------------------------
  void process_approval(const HITLRequest& request, std::stop_token stop);
  void handle_approval_failure(const HITLRequest& request, const std::exception& error, std::stop_token stop);
  HITLResponse get_decision(const HITLRequest& request, std::stop_token stop);
  HITLResponse execute_callback(const HITLRequest& request, std::stop_token stop);
  HITLCallbackResult run_callback_with_timeout(const HITLRequest& request, long long timeout_seconds,
                                               std::stop_token stop);
  long long compute_callback_timeout(const HITLRequest& request) const;

  // --- posting ------------------------------------------------------------------
  void post_decision_with_retry(const std::string& request_id, const HITLResponse& response, std::stop_token stop);
  base::Json build_decision_payload(const std::string& request_id, const HITLResponse& response) const;
  // Called while an APIError is being handled: true when the platform already
  // has a decision, false when another attempt may follow; otherwise it
  // rethrows the error being handled.
  bool handle_api_error(const APIError& error, const std::string& request_id, int attempt) const;
  void log_retry_exhausted(const std::string& request_id, const std::exception* last_error) const;
  // Waits `seconds` between attempts; throws when the handler is closing.
  void pause_between_attempts(double seconds, std::stop_token stop) const;

  // Keeps a callback run that outlived its wait, so that it is joined later.
  void keep_callback_run(std::shared_ptr<detail::CallbackRun> run);

  HITLCallback callback_;
  BaseClient& client_;
  int max_retries_;
  HITLUnrecoverableErrorHook on_unrecoverable_error_;
  std::vector<std::shared_ptr<detail::DecisionThread>> active_threads_;  // under threads_lock_
  mutable std::mutex threads_lock_;
  bool auto_approve_;

  // A decision thread's end is announced here (its `finished` flag).
  mutable std::mutex done_mutex_;
  mutable std::condition_variable done_cv_;

  // Callback threads that outlived their deadline, joined when they are
  // found finished or when the handler goes.
  std::mutex callback_runs_mutex_;
  std::vector<std::shared_ptr<detail::CallbackRun>> callback_runs_;
};

}  // namespace rovid_uve
