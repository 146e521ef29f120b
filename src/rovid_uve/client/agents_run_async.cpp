// The asynchronous run: one worker thread per call makes the request on a
// session of its own and hands the decoded events over one at a time, all
// under one deadline.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "base/errors.hpp"
#include "base/interrupt.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "http/errors.hpp"
#include "http/session.hpp"
#include "rovid_uve/client/agents.hpp"
#include "rovid_uve/client/detail/agents_run_internal.hpp"
#include "rovid_uve/transcript/_constants.hpp"
#include "rovid_uve/utils/client_utils/sse_stream.hpp"
#include "rovid_uve/utils/filesystem_runtime_config.hpp"

namespace rovid_uve {

// ---- the pull stream ---------------------------------------------------------

struct AgentRunEventStream::State {
  Body body;
  std::mutex mutex;
  std::condition_variable_any wake;
  bool requested = false;
  bool finished = false;
  std::promise<std::optional<base::Json>> promise;
  std::jthread worker;  // last: stopped and joined first

  void run(std::stop_token stop);
  void hand_over(base::Json item, const std::stop_token& stop);
};

AgentRunEventStream::AgentRunEventStream(Body body) : state_(std::make_shared<State>()) {
  state_->body = std::move(body);
}

AgentRunEventStream::~AgentRunEventStream() { close(); }

void AgentRunEventStream::close() {
  if (state_->worker.joinable()) {
    state_->worker.request_stop();
    state_->worker.join();
  }
  std::lock_guard lock(state_->mutex);
  state_->finished = true;
}

std::future<std::optional<base::Json>> AgentRunEventStream::anext() {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (s.finished) {
    std::promise<std::optional<base::Json>> done;
    done.set_value(std::nullopt);
    return done.get_future();
  }
  if (s.requested) throw base::RuntimeError("anext(): asynchronous generator is already running");
  s.promise = {};
  auto future = s.promise.get_future();
  s.requested = true;
  if (!s.worker.joinable()) {
    s.worker = std::jthread([state = state_.get()](std::stop_token stop) { state->run(std::move(stop)); });
  }
  lock.unlock();
  s.wake.notify_all();
  return future;
}

void AgentRunEventStream::State::hand_over(base::Json item, const std::stop_token& stop) {
  std::promise<std::optional<base::Json>> answer;
  {
    std::lock_guard lock(mutex);
    answer = std::move(promise);
    requested = false;
  }
  answer.set_value(std::move(item));
  std::unique_lock lock(mutex);
  if (!wake.wait(lock, stop, [this] { return requested; })) throw base::Cancelled("The consumer stopped iterating.");
}

void AgentRunEventStream::State::run(std::stop_token stop) {
  std::exception_ptr failure;
  try {
    body([this, &stop](base::Json item) { hand_over(std::move(item), stop); }, stop);
  } catch (...) {
    failure = std::current_exception();
  }
  std::promise<std::optional<base::Json>> answer;
  bool answer_owed;
  {
    std::lock_guard lock(mutex);
    answer_owed = requested;
    if (answer_owed) answer = std::move(promise);
    requested = false;
    finished = true;
  }
  if (!answer_owed) return;
  if (failure) {
    // Handed over whole: the failure is released on the consumer's side.
    answer.set_exception(std::move(failure));
  } else {
    answer.set_value(std::nullopt);
  }
}

// ---- the run -------------------------------------------------------------------

namespace {

using SteadyClock = std::chrono::steady_clock;

// The run's deadline passed; becomes the time-out error of the run.
class DeadlineReached : public base::Cancelled {
 public:
  DeadlineReached() : base::Cancelled("The run's deadline passed.") {}
};

// The HTTP layer's time-out error, raised when the whole stream's deadline
// passes.
class RunTimedOut : public http::TimeoutException {
 public:
  explicit RunTimedOut(std::string message) : http::TimeoutException(std::move(message), nullptr, http::ErrorKind::ReadTimeout) {}
};

}  // namespace

std::unique_ptr<AgentRunEventStream> AgentClient::arun_agent(std::string agent_id, std::string message,
                                                             ArunAgentOptions options) {
  auto body = [this, agent_id = std::move(agent_id), message = std::move(message),
               options = std::move(options)](const std::function<void(base::Json)>& yield, std::stop_token stop) {
    if (options.hitl_handler != nullptr) {
      throw base::NotImplementedError(
          "Async HITL support is currently deferred. Please use the synchronous run_agent() method with "
          "hitl_handler.");
    }
    if (base::py_truthy(options.export_transcript) || options.export_dir) {
      throw base::ValueError(std::string(ASYNC_EXPORT_NOT_SUPPORTED_MSG));
    }
    base::Json kwargs = options.kwargs.is_object() ? options.kwargs : base::Json::object();
    if (options.vx_connectors_token) kwargs["vx_connectors_token"] = *options.vx_connectors_token;
    if (options.runtime_config) kwargs["runtime_config"] = *validate_runtime_filesystem_env(options.runtime_config);
    const detail::AsyncRunTimeouts timeouts = detail::async_run_timeouts(options.request_timeout, kwargs);
    detail::RunRequestData data = detail::prepare_request_data(message, options.files, kwargs);

    http::SessionOptions settings = session_options(timeouts.deadline_seconds);
    settings.headers.update(data.headers);
    std::exception_ptr failure;
    try {
      const auto deadline =
          SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                   std::chrono::duration<double>(std::min(timeouts.deadline_seconds, 1e9)));
      auto check = [&stop, deadline] {
        if (stop.stop_requested()) throw base::Cancelled("The consumer stopped iterating.");
        if (SteadyClock::now() >= deadline) throw DeadlineReached();
      };
      try {
        http::Session session(settings);
        http::RequestOptions request = data.request_options();
        request.interrupt = check;
        request.wake_by = deadline;
        http::Response response = session.stream("POST", detail::run_endpoint(agent_id), request);
        try {
          raise_for_error_status(response);
          for (const ServerSentEvent& event :
               iter_sse_events(response, timeouts.timeout_seconds, timeouts.agent_name)) {
            check();
            base::Json decoded;
            try {
              decoded = base::loads(event.data);
            } catch (const base::ValueError&) {
              agents_logger().debug("Non-JSON SSE fragment skipped");
              continue;
            }
            yield(std::move(decoded));
            check();
          }
        } catch (...) {
          response.close();
          session.close();
          throw;
        }
        response.close();
        session.close();
      } catch (const DeadlineReached&) {
        RunTimedOut error("Request timed out after " + base::pytext::text_form(timeouts.deadline_text) + "s");
        error.set_cause(std::current_exception());
        throw error;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (data.multipart_data) data.multipart_data->close();
    if (failure) std::rethrow_exception(failure);
  };
  return std::make_unique<AgentRunEventStream>(std::move(body));
}

}  // namespace rovid_uve
