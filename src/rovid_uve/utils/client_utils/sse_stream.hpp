// Server-sent event streams over a line source: the events of a streamed
// run response, one at a time, read lazily.
//
//   for (const auto& event : rovid_uve::iter_sse_events(lines, 120, "bot"))
//     handle(base::loads(event.data));
//
// Nothing is read before the first event is asked for, one line is taken
// per step and nothing is read ahead: an event reaches the consumer as soon
// as the line that completes it has arrived. The stream ends at the end
// marker (no line after it is read), at the end of the lines (delivering an
// event still being collected) or at a failure, which is handled as
// streaming_errors.hpp says (a time-out becomes AgentTimeoutError). The
// streams neither open nor close the response they read.
//
// The asynchronous form runs the same reader on a worker thread behind a
// pull iterator: anext() asks for one event and returns a future of it. Both
// forms give the same events and the same failures for the same lines: a
// raw-bytes line that is not valid UTF-8 fails either with
// UnicodeDecodeError, and a text line is taken as it is.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <stop_token>
#include <thread>

#include "base/json.hpp"
#include "http/response.hpp"
#include "rovid_uve/utils/client_utils/line_source.hpp"
#include "rovid_uve/utils/client_utils/sse_parser.hpp"

namespace rovid_uve {

// Input iterator over a stream whose next() yields optional events.
template <class Stream>
class SseEventIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = ServerSentEvent;
  using difference_type = std::ptrdiff_t;
  using pointer = const ServerSentEvent*;
  using reference = const ServerSentEvent&;

  SseEventIterator() = default;
  explicit SseEventIterator(Stream* stream) : stream_(stream) { advance(); }

  reference operator*() const { return *current_; }
  pointer operator->() const { return &*current_; }
  SseEventIterator& operator++() {
    advance();
    return *this;
  }
  void operator++(int) { advance(); }
  friend bool operator==(const SseEventIterator& a, const SseEventIterator& b) {
    return a.stream_ == b.stream_;
  }

 private:
  void advance() {
    current_ = stream_->next();
    if (!current_) stream_ = nullptr;
  }
  Stream* stream_ = nullptr;
  std::optional<ServerSentEvent> current_;
};

// The synchronous event stream.
class SseEventStream {
 public:
  // `source` must outlive the stream. Raw-bytes lines are checked as strict
  // UTF-8 (an invalid sequence fails the stream with UnicodeDecodeError);
  // text lines are taken as they are.
  SseEventStream(LineSource& source, base::Json timeout_seconds = nullptr,
                 std::optional<std::string> agent_name = std::nullopt);
  // A stream that owns its line source.
  SseEventStream(std::unique_ptr<LineSource> source, base::Json timeout_seconds = nullptr,
                 std::optional<std::string> agent_name = std::nullopt);

  SseEventStream(SseEventStream&&) noexcept = default;
  SseEventStream& operator=(SseEventStream&&) noexcept = default;

  // The next event; nothing once the stream has ended. A failure ends the
  // stream and reaches the caller as the stream-failure handling raises it.
  std::optional<ServerSentEvent> next();
  bool finished() const noexcept { return finished_; }

  using iterator = SseEventIterator<SseEventStream>;
  iterator begin() { return iterator(this); }
  iterator end() { return iterator(); }

 private:
  friend class AsyncSseEventStream;
  std::optional<ServerSentEvent> read_next();

  std::unique_ptr<LineSource> owned_;
  LineSource* source_;
  base::Json timeout_seconds_;
  std::optional<std::string> agent_name_;
  bool finished_ = false;
  std::stop_token stop_;  // the asynchronous form's worker stops between lines
  SseParser parser_;
};

// The lines of a streamed HTTP response, as raw bytes. It keeps a copy of
// the response (copies share one body), so it may outlive the caller's.
class ResponseLineSource final : public LineSource {
 public:
  explicit ResponseLineSource(http::Response response) : response_(std::move(response)) {}
  std::optional<SourceLine> next_line() override;

 private:
  http::Response response_;
  std::string line_;
};

SseEventStream iter_sse_events(LineSource& response, base::Json timeout_seconds = nullptr,
                               std::optional<std::string> agent_name = std::nullopt);
// Over a streamed response (Session::stream); the caller still closes it.
SseEventStream iter_sse_events(const http::Response& response, base::Json timeout_seconds = nullptr,
                               std::optional<std::string> agent_name = std::nullopt);

// The asynchronous event stream: a worker thread reads and parses, one
// event per request, and nothing before the first request.
class AsyncSseEventStream {
 public:
  AsyncSseEventStream(LineSource& source, base::Json timeout_seconds = nullptr,
                      std::optional<std::string> agent_name = std::nullopt);
  AsyncSseEventStream(std::unique_ptr<LineSource> source, base::Json timeout_seconds = nullptr,
                      std::optional<std::string> agent_name = std::nullopt);
  // Stops the worker. A line read in flight is waited for (the response's
  // read time-out bounds it); the response must not be closed while a read
  // is in flight, since the HTTP layer's responses are not shared between
  // threads.
  ~AsyncSseEventStream();
  AsyncSseEventStream(const AsyncSseEventStream&) = delete;
  AsyncSseEventStream& operator=(const AsyncSseEventStream&) = delete;

  // Asks for the next event. The future holds it, nothing at the end, or
  // the failure that ended the stream. Asking again before the previous
  // answer has come throws base::RuntimeError.
  std::future<std::optional<ServerSentEvent>> anext();
  // anext().get().
  std::optional<ServerSentEvent> next() { return anext().get(); }

  using iterator = SseEventIterator<AsyncSseEventStream>;
  iterator begin() { return iterator(this); }
  iterator end() { return iterator(); }

 private:
  void run(std::stop_token stop);

  SseEventStream reader_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool requested_ = false;
  bool finished_ = false;
  std::promise<std::optional<ServerSentEvent>> promise_;
  std::jthread worker_;  // last: stopped and joined before the rest goes
};

std::unique_ptr<AsyncSseEventStream> aiter_sse_events(LineSource& response, base::Json timeout_seconds = nullptr,
                                                      std::optional<std::string> agent_name = std::nullopt);
std::unique_ptr<AsyncSseEventStream> aiter_sse_events(const http::Response& response,
                                                      base::Json timeout_seconds = nullptr,
                                                      std::optional<std::string> agent_name = std::nullopt);

}  // namespace rovid_uve
