#include "rovid_uve/utils/client_utils/sse_stream.hpp"

#include <utility>

#include "base/errors.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/utils/client_utils/streaming_errors.hpp"
#include "rovid_uve/utils/client_utils/detail/streaming_errors_internal.hpp"

namespace rovid_uve {

// ---- SseEventStream ---------------------------------------------------------

SseEventStream::SseEventStream(LineSource& source, base::Json timeout_seconds,
                               std::optional<std::string> agent_name)
    : source_(&source), timeout_seconds_(std::move(timeout_seconds)), agent_name_(std::move(agent_name)) {}

SseEventStream::SseEventStream(std::unique_ptr<LineSource> source, base::Json timeout_seconds,
                               std::optional<std::string> agent_name)
    : owned_(std::move(source)),
      source_(owned_.get()),
      timeout_seconds_(std::move(timeout_seconds)),
      agent_name_(std::move(agent_name)) {}

std::optional<ServerSentEvent> SseEventStream::next() {
  if (finished_) return std::nullopt;
  try {
    return read_next();
  } catch (...) {
    finished_ = true;
    _handle_streaming_error(std::current_exception(), timeout_seconds_, agent_name_);
  }
}

std::optional<ServerSentEvent> SseEventStream::read_next() {
  for (;;) {
    if (stop_.stop_requested()) {
      finished_ = true;
      return std::nullopt;
    }
    const std::optional<SourceLine> line = source_->next_line();
    if (!line) {
      finished_ = true;
      if (parser_.finish()) return parser_.event();
      return std::nullopt;
    }
    if (line->is_null()) continue;
    if (line->is_bytes()) base::pytext::check_utf8(line->text);
    const SseParser::Result step = parser_.feed(line->text);
    if (step.finished) finished_ = true;
    if (step.delivered) return parser_.event();
    if (step.finished) return std::nullopt;
  }
}

std::optional<SourceLine> ResponseLineSource::next_line() {
  std::optional<std::string> line = response_.next_line();
  if (!line) return std::nullopt;
  line_ = std::move(*line);
  return SourceLine{line_, SourceLine::Kind::Bytes};
}

SseEventStream iter_sse_events(const http::Response& response, base::Json timeout_seconds,
                               std::optional<std::string> agent_name) {
  return SseEventStream(std::make_unique<ResponseLineSource>(response), std::move(timeout_seconds),
                        std::move(agent_name));
}

SseEventStream iter_sse_events(LineSource& response, base::Json timeout_seconds,
                               std::optional<std::string> agent_name) {
  return SseEventStream(response, std::move(timeout_seconds), std::move(agent_name));
}

// ---- AsyncSseEventStream ----------------------------------------------------

AsyncSseEventStream::AsyncSseEventStream(LineSource& source, base::Json timeout_seconds,
                                         std::optional<std::string> agent_name)
    : reader_(source, std::move(timeout_seconds), std::move(agent_name)) {}

AsyncSseEventStream::AsyncSseEventStream(std::unique_ptr<LineSource> source, base::Json timeout_seconds,
                                         std::optional<std::string> agent_name)
    : reader_(std::move(source), std::move(timeout_seconds), std::move(agent_name)) {}

AsyncSseEventStream::~AsyncSseEventStream() {
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

std::future<std::optional<ServerSentEvent>> AsyncSseEventStream::anext() {
  std::unique_lock lock(mutex_);
  if (finished_) {
    std::promise<std::optional<ServerSentEvent>> done;
    done.set_value(std::nullopt);
    return done.get_future();
  }
  if (requested_) throw base::RuntimeError("anext(): asynchronous generator is already running");
  promise_ = {};
  auto future = promise_.get_future();
  requested_ = true;
  if (!worker_.joinable()) {
    worker_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
  }
  lock.unlock();
  wake_.notify_one();
  return future;
}

void AsyncSseEventStream::run(std::stop_token stop) {
  reader_.stop_ = stop;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [this] { return requested_; })) return;
    }
    std::optional<ServerSentEvent> event;
    std::exception_ptr failure;
    try {
      event = reader_.next();
    } catch (...) {
      failure = std::current_exception();
    }
    std::promise<std::optional<ServerSentEvent>> answer;
    bool done;
    {
      std::lock_guard lock(mutex_);
      answer = std::move(promise_);
      requested_ = false;
      done = failure || !event;
      if (done) finished_ = true;
    }
    if (failure) {
      answer.set_exception(failure);
    } else {
      answer.set_value(std::move(event));
    }
    if (done) return;
  }
}

std::unique_ptr<AsyncSseEventStream> aiter_sse_events(const http::Response& response, base::Json timeout_seconds,
                                                      std::optional<std::string> agent_name) {
  return std::make_unique<AsyncSseEventStream>(std::make_unique<ResponseLineSource>(response),
                                               std::move(timeout_seconds), std::move(agent_name));
}

std::unique_ptr<AsyncSseEventStream> aiter_sse_events(LineSource& response, base::Json timeout_seconds,
                                                      std::optional<std::string> agent_name) {
  return std::make_unique<AsyncSseEventStream>(response, std::move(timeout_seconds), std::move(agent_name));
}

}  // namespace rovid_uve
