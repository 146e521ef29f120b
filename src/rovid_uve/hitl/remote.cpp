#include "rovid_uve/hitl/remote.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/datetime.hpp"
#include "base/env.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "base/utf8.hpp"
#include "http/errors.hpp"
#include "rovid_uve/client/base.hpp"
#include "rovid_uve/client/detail/base_internal.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/hitl/detail/remote_internal.hpp"

namespace rovid_uve {

using base::Json;
using base::pytext::text_form;
using detail::CallbackRun;
using detail::CallbackTimeoutError;
using detail::DecisionThread;
using detail::HandlerClosed;

namespace {

constexpr std::string_view kDecisionEndpoint = "/agents/hitl/decision";
constexpr long long kMinCallbackTimeout = 5;
constexpr int kDefaultTimeoutSeconds = 180;
constexpr std::size_t kPruneAbove = 10;
// Waits longer than this are cut to it (about 31 years), so that the clock
// arithmetic cannot overflow.
constexpr double kLongestWait = 1e9;

base::logging::Logger& log() { return hitl_remote_logger(); }

// A log line with the error attached (its "TypeName: message" under the
// record's "exc_info"), standing for the stack trace.
void log_with_error(int level, const std::exception* error, std::string msg) {
  base::logging::Logger& logger = log();
  if (!logger.is_enabled_for(level)) return;
  base::logging::Record record;
  record.name = logger.name();
  record.level = level;
  record.msg = std::move(msg);
  record.extra["exc_info"] = error ? base::describe(*error) : std::string("unknown error");
  logger.handle(record);
}

std::chrono::steady_clock::duration seconds_of(double seconds) {
  seconds = std::clamp(seconds, 0.0, kLongestWait);
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// Truncates toward zero into a long long, saturating at its range.
long long trunc_to_ll(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMax = 9.0e18;
  if (value >= kMax) return static_cast<long long>(kMax);
  if (value <= -kMax) return -static_cast<long long>(kMax);
  return static_cast<long long>(std::trunc(value));
}

// The member of an object, or an empty object when missing; a present
// member that is no object fails as reading it would. Nothing is copied.
const Json& object_member(const Json& holder, std::string_view key) {
  static const Json empty = Json::object();
  if (!holder.is_object()) {
    throw base::AttributeError("'" + base::py_type_name(holder) + "' object has no attribute 'get'");
  }
  auto it = holder.find(key);
  return it == holder.end() ? empty : *it;
}

void check_object(const Json& value) {
  if (!value.is_object()) {
    throw base::AttributeError("'" + base::py_type_name(value) + "' object has no attribute 'get'");
  }
}

const char* what_of(const std::exception* error) { return error ? error->what() : "None"; }

// Names the calling thread for the system's tools (at most 15 bytes, cut
// at a character boundary).
void name_this_thread(const std::string& name) {
  std::size_t cut = std::min<std::size_t>(name.size(), 15);
  while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  pthread_setname_np(pthread_self(), name.substr(0, cut).c_str());
}

}  // namespace

namespace detail {
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) base::utf8::decode(text, pos);
  return std::string(text.substr(0, pos));
}
}  // namespace detail

base::logging::Logger& hitl_remote_logger() {
  static base::logging::Logger& logger = base::logging::get_logger("rovid_uve.hitl.remote");
  return logger;
}

bool hitl_auto_approve_from_env() {
  return base::pytext::lower(base::env::get_or(HITL_AUTO_APPROVE_ENV, "")) == "true";
}

// --- state ---------------------------------------------------------------------

RemoteHITLHandler::RemoteHITLHandler(BaseClient& client, RemoteHITLHandlerOptions options)
    : callback_(std::move(options.callback)),
      client_(client),
      max_retries_(options.max_retries),
      on_unrecoverable_error_(std::move(options.on_unrecoverable_error)),
      auto_approve_(options.auto_approve ? *options.auto_approve : hitl_auto_approve_from_env()) {
  if (!auto_approve_ && !callback_) {
    log().warning(
        "RemoteHITLHandler: No callback provided and auto_approve=False. HITL requests will be rejected. "
        "Set VIRAV_HITL_AUTO_APPROVE=true or provide a callback.");
  }
}

RemoteHITLHandler::~RemoteHITLHandler() {
  std::vector<std::shared_ptr<DecisionThread>> workers;
  {
    std::lock_guard lock(threads_lock_);
    workers.swap(active_threads_);
  }
  for (auto& worker : workers) worker->thread.request_stop();
  workers.clear();  // joins them
  // No decision thread is left to keep a callback run now.
  std::vector<std::shared_ptr<CallbackRun>> runs;
  {
    std::lock_guard lock(callback_runs_mutex_);
    runs.swap(callback_runs_);
  }
  for (auto& run : runs) run->thread.request_stop();
  runs.clear();
}

// --- intake ----------------------------------------------------------------------

HITLRequest RemoteHITLHandler::parse_hitl_request(const Json& event) const {
  const Json& metadata = object_member(event, "metadata");
  const Json& hitl_meta = object_member(metadata, "hitl");
  const Json& tool_info = object_member(metadata, "tool_info");
  check_object(hitl_meta);
  check_object(tool_info);

  auto id = hitl_meta.find("request_id");
  if (id == hitl_meta.end() || !base::py_truthy(*id)) throw base::ValueError("Missing request_id in HITL metadata");

  auto member_or = [](const Json& holder, std::string_view key, Json fallback) -> Json {
    auto it = holder.find(key);
    return it == holder.end() ? std::move(fallback) : *it;
  };
  return HITLRequest(text_form(*id), text_form(member_or(tool_info, "name", "unknown")),
                     member_or(tool_info, "args", Json::object()), text_form(member_or(hitl_meta, "timeout_at", "")),
                     member_or(hitl_meta, "timeout_seconds", kDefaultTimeoutSeconds), hitl_meta, tool_info);
}

void RemoteHITLHandler::handle_hitl_event(const Json& event) {
  std::optional<HITLRequest> parsed;
  try {
    parsed.emplace(parse_hitl_request(event));
  } catch (const base::KeyError& error) {
    log().error("Invalid HITL event structure: %s", error.what());
    log().debug("Event data: %s", base::py_str(event));
    return;
  } catch (const base::ValueError& error) {
    log().error("Invalid HITL event structure: %s", error.what());
    log().debug("Event data: %s", base::py_str(event));
    return;
  }

  auto worker = std::make_shared<DecisionThread>();
  worker->name = "hitl-" + detail::first_chars(parsed->request_id, 8);
  DecisionThread* record = worker.get();
  worker->thread = std::jthread([this, record, request = std::move(*parsed)](std::stop_token stop) {
    name_this_thread(record->name);
    process_approval(request, stop);
    {
      std::lock_guard lock(done_mutex_);
      record->finished = true;
    }
    done_cv_.notify_all();
  });

  std::vector<std::shared_ptr<DecisionThread>> removed;
  {
    std::scoped_lock lock(threads_lock_, done_mutex_);
    active_threads_.push_back(std::move(worker));
    if (active_threads_.size() > kPruneAbove) {
      std::vector<std::shared_ptr<DecisionThread>> kept;
      for (auto& t : active_threads_) (t->finished ? removed : kept).push_back(std::move(t));
      active_threads_ = std::move(kept);
    }
  }
  // `removed` joins the finished threads here, outside the locks.
}

// --- decision threads ----------------------------------------------------------------

void RemoteHITLHandler::process_approval(const HITLRequest& request, std::stop_token stop) {
  try {
    const HITLResponse response = get_decision(request, stop);
    post_decision_with_retry(request.request_id, response, stop);
  } catch (const HandlerClosed&) {
    log().warning("HITL decision for %s not posted: the handler was closed", request.request_id);
  } catch (const APIError& error) {
    const int status = error.status_code().value_or(0);
    if (status >= 400 && status <= 499) {
      log().warning("Non-retryable HITL decision error for %s: %s", request.request_id, error.what());
      return;
    }
    log_with_error(base::logging::ERROR, &error,
                   "HITL processing failed for " + request.request_id + ": " + error.what());
    handle_approval_failure(request, error, stop);
  } catch (const std::exception& error) {
    log_with_error(base::logging::ERROR, &error,
                   "HITL processing failed for " + request.request_id + ": " + error.what());
    handle_approval_failure(request, error, stop);
  } catch (...) {
    const base::RuntimeError unknown("unknown error");
    log_with_error(base::logging::ERROR, nullptr, "HITL processing failed for " + request.request_id + ": unknown error");
    handle_approval_failure(request, unknown, stop);
  }
}

void RemoteHITLHandler::handle_approval_failure(const HITLRequest& request, const std::exception& error,
                                                std::stop_token stop) {
  auto report = [&](const std::exception& post_err) {
    log().error("Failed to post fallback rejection: %s", post_err.what());
    if (!on_unrecoverable_error_) return;
    try {
      on_unrecoverable_error_(request.request_id, post_err);
    } catch (const std::exception& cb_err) {
      log().error("Error callback failed: %s", cb_err.what());
    } catch (...) {
      log().error("Error callback failed: %s", "unknown error");
    }
  };
  try {
    const HITLResponse fallback{HITLDecision::REJECTED, "Error: " + detail::first_chars(error.what(), 100)};
    post_decision_with_retry(request.request_id, fallback, stop);
  } catch (const HandlerClosed&) {
    log().warning("HITL decision for %s not posted: the handler was closed", request.request_id);
  } catch (const std::exception& post_err) {
    report(post_err);
  } catch (...) {
    report(base::RuntimeError("unknown error"));
  }
}

HITLResponse RemoteHITLHandler::get_decision(const HITLRequest& request, std::stop_token stop) {
  if (auto_approve_) {
    log().info("Auto-approving HITL request %s", request.request_id);
    return {HITLDecision::APPROVED, "auto-approved"};
  }
  if (callback_) return execute_callback(request, std::move(stop));
  log().warning("No approval mechanism, rejecting %s", request.request_id);
  return {HITLDecision::REJECTED, "No approval handler configured"};
}

long long RemoteHITLHandler::compute_callback_timeout(const HITLRequest& request) const {
  const Json& seconds = request.timeout_seconds;
  if (!seconds.is_number() && !seconds.is_boolean()) {
    throw base::TypeError("unsupported operand type(s) for *: '" + base::py_type_name(seconds) + "' and 'float'");
  }
  const double given = seconds.is_boolean() ? (seconds.get<bool>() ? 1.0 : 0.0) : seconds.get<double>();
  const long long fallback = std::max(kMinCallbackTimeout, trunc_to_ll(given * 0.8));

  try {
    std::string text = request.timeout_at;
    if (text.ends_with('Z')) {
      std::string replaced;
      for (char c : text) {
        if (c == 'Z') {
          replaced += "+00:00";
        } else {
          replaced += c;
        }
      }
      text = std::move(replaced);
    }
    const base::DateTime deadline = base::DateTime::fromisoformat(text);
    const base::DateTime now = base::DateTime::now_utc();
    const auto left = deadline - now;  // TypeError for a time without zone
    const double remaining = std::chrono::duration<double>(left).count();
    const long long whole = std::max(0LL, trunc_to_ll(remaining));
    return std::max(kMinCallbackTimeout, trunc_to_ll(static_cast<double>(whole) * 0.8));
  } catch (const std::exception& error) {
    log().debug("Failed to parse timeout_at '%s': %s, using fallback timeout of %ss", request.timeout_at,
                error.what(), fallback);
    return fallback;
  }
}

HITLCallbackResult RemoteHITLHandler::run_callback_with_timeout(const HITLRequest& request, long long timeout_seconds,
                                                                std::stop_token stop) {
  auto run = std::make_shared<CallbackRun>();
  std::promise<HITLCallbackResult> promise;
  run->result = promise.get_future();
  // The run outlives its thread (dropping the run joins the thread first),
  // so a late answer lands in storage that still exists; nobody reads it.
  // The handler, and so its one callback, outlives every run.
  run->thread = std::jthread([callback = &callback_, request, promise = std::move(promise), run = run.get()](
                                 std::stop_token callback_stop) mutable {
    try {
      promise.set_value((*callback)(request, callback_stop));
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
    { std::lock_guard lock(run->mutex); }
    run->done.notify_all();
  });

  bool ready;
  {
    std::unique_lock lock(run->mutex);
    ready = run->done.wait_for(lock, stop, seconds_of(static_cast<double>(timeout_seconds)), [&] {
      return run->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
  }
  if (!ready) {
    keep_callback_run(run);
    if (stop.stop_requested()) throw HandlerClosed("the handler was closed");
    log().warning("Callback timeout after %ss for %s", timeout_seconds, request.request_id);
    throw CallbackTimeoutError("Callback exceeded " + std::to_string(timeout_seconds) + "s");
  }
  run->thread.join();
  HITLCallbackResult result = run->result.get();  // the callback's own error
  if (result.is_none()) throw base::ValueError("Callback returned None instead of HITLResponse");
  return result;
}

void RemoteHITLHandler::keep_callback_run(std::shared_ptr<CallbackRun> run) {
  std::vector<std::shared_ptr<CallbackRun>> finished;
  {
    std::lock_guard lock(callback_runs_mutex_);
    std::vector<std::shared_ptr<CallbackRun>> kept;
    for (auto& r : callback_runs_) {
      const bool done = r->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
      (done ? finished : kept).push_back(std::move(r));
    }
    kept.push_back(std::move(run));
    callback_runs_ = std::move(kept);
  }
  // `finished` joins those threads here, outside the lock.
}

HITLResponse RemoteHITLHandler::execute_callback(const HITLRequest& request, std::stop_token stop) {
  long long timeout = 0;
  try {
    timeout = compute_callback_timeout(request);
    const HITLCallbackResult result = run_callback_with_timeout(request, timeout, stop);
    const HITLResponse* response = result.response();
    if (!response) {
      log().error("HITL callback returned invalid type <class '%s'> for %s, expected HITLResponse",
                  base::py_type_name(*result.other()), request.request_id);
      return {HITLDecision::REJECTED, "Callback returned invalid response type"};
    }
    log().info("HITL callback returned %s for %s", to_string(response->decision), request.request_id);
    return *response;
  } catch (const HandlerClosed&) {
    throw;
  } catch (const base::TimeoutError&) {
    log().error("HITL callback timeout (%ss) for request %s (tool: %s)", timeout, request.request_id,
                request.tool_name);
    return {HITLDecision::REJECTED, "Callback timeout"};
  } catch (const std::exception& error) {
    log_with_error(base::logging::ERROR, &error, "HITL callback failed for " + request.request_id + ": " + error.what());
    return {HITLDecision::REJECTED, "Callback error: " + detail::first_chars(error.what(), 100)};
  } catch (...) {
    log_with_error(base::logging::ERROR, nullptr, "HITL callback failed for " + request.request_id + ": unknown error");
    return {HITLDecision::REJECTED, "Callback error: unknown error"};
  }
}

// --- posting ------------------------------------------------------------------------

Json RemoteHITLHandler::build_decision_payload(const std::string& request_id, const HITLResponse& response) const {
  Json body = Json::object();
  body["request_id"] = request_id;
  body["decision"] = std::string(wire_value(response.decision));
  if (response.operator_input && !response.operator_input->empty()) body["operator_input"] = *response.operator_input;
  return body;
}

bool RemoteHITLHandler::handle_api_error(const APIError& error, const std::string& request_id, int attempt) const {
  const int status = error.status_code().value_or(0);
  if (status == 404 || status == 409) {
    log().info("Request already resolved (%s) for %s", status, request_id);
    return true;
  }
  if (status >= 400 && status <= 499) {
    log().warning("Non-retryable error %s for %s: %s", status, request_id, error.what());
    throw;
  }
  if (status != 500 && status != 502 && status != 503 && status != 504) {
    log().warning("Unexpected status %s, not retrying", status);
    throw;
  }
  log().warning("Server error %s (attempt %s/%s): %s", status, attempt, max_retries_, error.what());
  return false;
}

void RemoteHITLHandler::log_retry_exhausted(const std::string& request_id, const std::exception* last_error) const {
  log().error("Failed to post HITL decision for %s after %s attempts: %s", request_id, max_retries_,
              what_of(last_error));
}

void RemoteHITLHandler::pause_between_attempts(double seconds, std::stop_token stop) const {
  const Timing& timing = detail::BaseClientAccess::timing(client_);
  if (&timing == &Timing::system()) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, seconds_of(seconds), [] { return false; });
  } else {
    timing.sleep(seconds);
  }
  if (stop.stop_requested()) throw HandlerClosed("the handler was closed");
}

void RemoteHITLHandler::post_decision_with_retry(const std::string& request_id, const HITLResponse& response,
                                                 std::stop_token stop) {
  const Json payload = build_decision_payload(request_id, response);
  std::exception_ptr last_error;
  for (int attempt = 1; attempt <= max_retries_; ++attempt) {
    try {
      const Json result = detail::BaseClientAccess::request(client_, "POST", kDecisionEndpoint, {.json = payload});
      log().info("HITL decision posted successfully for %s (attempt %s/%s)", request_id, attempt, max_retries_);
      log().debug("Response: %s", base::py_str(result));
      return;
    } catch (const APIError& error) {
      last_error = std::current_exception();
      if (handle_api_error(error, request_id, attempt)) return;
    } catch (const http::TransportError& error) {
      last_error = std::current_exception();
      log().warning("Network error (attempt %s/%s): %s", attempt, max_retries_, error.what());
    } catch (const std::exception& error) {
      log().error("Unexpected error posting decision: %s", error.what());
      throw;
    }
    if (attempt < max_retries_) pause_between_attempts(attempt, stop);
  }
  if (!last_error) {
    log_retry_exhausted(request_id, nullptr);
    throw base::RuntimeError("No attempt was made to post the HITL decision for " + request_id +
                             " (max_retries=" + std::to_string(max_retries_) + ")");
  }
  try {
    std::rethrow_exception(last_error);
  } catch (const std::exception& error) {
    log_retry_exhausted(request_id, &error);
    throw;
  }
}

// --- draining -------------------------------------------------------------------------

void RemoteHITLHandler::wait_for_pending_decisions(double timeout) {
  if (!(timeout > 0)) throw base::ValueError("timeout must be positive");
  std::vector<std::shared_ptr<DecisionThread>> threads_to_wait;
  {
    std::lock_guard lock(threads_lock_);
    threads_to_wait = active_threads_;
  }
  if (threads_to_wait.empty()) return;

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + seconds_of(timeout);
  std::vector<std::shared_ptr<DecisionThread>> remaining = std::move(threads_to_wait);
  while (!remaining.empty()) {
    const double time_left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (time_left <= 0) break;
    const double per_thread_timeout = time_left / static_cast<double>(remaining.size());
    std::vector<std::shared_ptr<DecisionThread>> next_round;
    for (auto& t : remaining) {
      bool finished;
      {
        std::unique_lock lock(done_mutex_);
        finished = done_cv_.wait_for(lock, seconds_of(per_thread_timeout), [&] { return t->finished; });
      }
      if (!finished) {
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.1f", per_thread_timeout);
        log().warning("HITL thread %s still running after %ss timeout", t->name, std::string(shown));
        next_round.push_back(t);
      }
    }
    if (next_round.size() == remaining.size()) break;
    remaining = std::move(next_round);
  }
  remaining.clear();

  std::vector<std::shared_ptr<DecisionThread>> removed;
  {
    std::scoped_lock lock(threads_lock_, done_mutex_);
    std::vector<std::shared_ptr<DecisionThread>> still_alive;
    for (auto& t : active_threads_) (t->finished ? removed : still_alive).push_back(std::move(t));
    if (!still_alive.empty()) {
      log().error("%s HITL threads did not complete within timeout. Decisions may not have been posted.",
                  still_alive.size());
    }
    active_threads_ = std::move(still_alive);
  }
  // `removed` joins the finished threads here, outside the locks.
}

}  // namespace rovid_uve
