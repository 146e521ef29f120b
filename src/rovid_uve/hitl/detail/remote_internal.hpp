// The inner parts of RemoteHITLHandler: its thread records, its internal
// errors, and an access point to its private steps for the SDK's tests.
#pragma once

#include <future>
#include <mutex>
#include <condition_variable>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.hpp"
#include "rovid_uve/hitl/remote.hpp"

namespace rovid_uve::detail {

// One decision thread. `finished` is set (under the handler's done mutex)
// as the last thing the thread does; `thread` is declared last, so that
// dropping the record joins the thread before anything else goes.
struct DecisionThread {
  std::string name;
  bool finished = false;
  std::jthread thread;
};

// One run of the approval callback on a thread of its own: the worker waits
// on `result` at most the callback time-out; `done` wakes it.
struct CallbackRun {
  std::mutex mutex;
  std::condition_variable_any done;
  std::future<HITLCallbackResult> result;
  std::jthread thread;  // last: dropping the run joins it first
};

// The callback deadline passed ("Callback exceeded <n>s"). Not the API
// TimeoutError: an API time-out raised inside a callback is a callback error.
class CallbackTimeoutError : public base::TimeoutError {
 public:
  using base::TimeoutError::TimeoutError;
};

// The handler is being destroyed: the decision thread gives up.
class HandlerClosed : public base::RuntimeError {
 public:
  using base::RuntimeError::RuntimeError;
};

// The first `count` characters (code points) of a text.
std::string first_chars(std::string_view text, std::size_t count);

struct RemoteHITLHandlerAccess {
  using H = RemoteHITLHandler;
  static HITLRequest parse_hitl_request(const H& h, const base::Json& event) { return h.parse_hitl_request(event); }
  static HITLResponse get_decision(H& h, const HITLRequest& r) { return h.get_decision(r, {}); }
  static HITLResponse execute_callback(H& h, const HITLRequest& r) { return h.execute_callback(r, {}); }
  static HITLCallbackResult run_callback_with_timeout(H& h, const HITLRequest& r, long long timeout) {
    return h.run_callback_with_timeout(r, timeout, {});
  }
  static long long compute_callback_timeout(const H& h, const HITLRequest& r) { return h.compute_callback_timeout(r); }
  static void post_decision_with_retry(H& h, const std::string& id, const HITLResponse& response) {
    h.post_decision_with_retry(id, response, {});
  }
  static base::Json build_decision_payload(const H& h, const std::string& id, const HITLResponse& response) {
    return h.build_decision_payload(id, response);
  }
  static void process_approval(H& h, const HITLRequest& r) { h.process_approval(r, {}); }

  struct ThreadView {
    std::string name;
    bool alive;
  };
  // The registry, in order.
  static std::vector<ThreadView> active_threads(const H& h) {
    std::scoped_lock lock(h.threads_lock_, h.done_mutex_);
    std::vector<ThreadView> out;
    for (const auto& t : h.active_threads_) out.push_back({t->name, !t->finished});
    return out;
  }
  // Callback threads kept after their deadline and not yet joined.
  static std::size_t kept_callback_runs(H& h) {
    std::lock_guard lock(h.callback_runs_mutex_);
    return h.callback_runs_.size();
  }
};

}  // namespace rovid_uve::detail
