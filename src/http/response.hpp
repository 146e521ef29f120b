// HTTP responses, read whole or streamed.
//
// Session::request() returns a Response whose body is already read;
// Session::stream() returns one after the status line and headers only:
// nothing of the body is read until asked for, through next_line(),
// lines(), next_chunk() or read().
//
//   auto r = session.request("GET", "/agents/");
//   r.status_code();                 // 200
//   r.headers().get("content-type"); // case-insensitive lookup
//   r.text();                        // declared charset, else UTF-8 with
//                                    // U+FFFD for invalid bytes
//   r.json();                        // base::Json keeping member order;
//                                    // base::ValueError when not JSON
//   r.request()->headers;            // the request that produced it
//
//   auto s = session.stream("POST", "/runs", opts);
//   while (auto line = s.next_line()) handle(*line);   // lazily
//   s.close();                                          // or let it go
//
// Lines come without their terminator ("\n", "\r\n" or a lone "\r"), as raw
// bytes (UTF-8 is not checked, so a reader can decode strictly). While a
// line is awaited the request's read time-out applies, and the transport
// errors of errors.hpp may be thrown. Reading a closed stream throws
// StreamClosed; content()/text()/json() of a stream not yet read throw
// ResponseNotRead. Copies of a Response share one body; the connection goes
// back to the pool when the body has been read whole, or is dropped when
// the last copy is destroyed or close() is called before the end. A
// response whose body is read may be read from several threads; a stream
// is read by one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "http/headers.hpp"
#include "http/request.hpp"

namespace http {

namespace detail {
// The body of a streamed response, pulled from the connection.
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  // Appends the next bytes to `out`; false when the body has ended.
  virtual bool read_more(std::string& out) = 0;
  // Drops the connection (or hands it back when the body ended).
  virtual void close() noexcept = 0;
};
}  // namespace detail

class Response {
 public:
  Response();
  // A response whose body is complete (tests and callers may build one).
  Response(int status_code, Headers headers, std::string body,
           std::shared_ptr<const Request> request = nullptr);

  int status_code() const noexcept;
  const std::string& reason_phrase() const noexcept;
  const std::string& http_version() const noexcept;
  const Headers& headers() const noexcept;
  // The final URL (after redirects).
  const std::string& url() const noexcept;
  const std::shared_ptr<const Request>& request() const noexcept;
  // Seconds from sending the request to receiving the response headers.
  double elapsed() const noexcept;

  bool is_stream() const noexcept;
  // The body has been read whole.
  bool is_read() const noexcept;
  bool is_closed() const noexcept;

  // Reads the rest of a streamed body and returns the whole body.
  const std::string& read();
  // The body bytes (ResponseNotRead for a stream not yet read).
  const std::string& content() const;
  // The charset declared by Content-Type, lower-cased, or nothing.
  std::optional<std::string> charset() const;
  std::string text() const;
  base::Json json() const;

  // The next line of the body, or nothing at its end. A line may hold at
  // most max_line_bytes (kMaxLineBytes unless set): a longer one closes the
  // response and throws RemoteProtocolError, so a peer that never ends a
  // line cannot make the reader buffer without bound.
  std::optional<std::string> next_line();
  static constexpr std::size_t kMaxLineBytes = std::size_t{64} << 20;
  void set_max_line_bytes(std::size_t bytes) noexcept;
  // The next bytes as they arrive, or nothing at the end.
  std::optional<std::string> next_chunk();

  // Range over the remaining lines: for (auto& line : r.lines()) ...
  class LineRange;
  LineRange lines();

  void close() noexcept;

  // Used by the session to build responses.
  struct Init {
    int status_code = 0;
    std::string reason_phrase;
    std::string http_version = "HTTP/1.1";
    Headers headers;
    std::string url;
    std::shared_ptr<const Request> request;
    double elapsed = 0.0;
  };
  Response(Init init, std::string body);
  Response(Init init, std::unique_ptr<detail::BodyStream> stream);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class Response::LineRange {
 public:
  class iterator {
   public:
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(Response* r) : response_(r) { ++*this; }
    const std::string& operator*() const { return *line_; }
    iterator& operator++() {
      line_ = response_->next_line();
      return *this;
    }
    bool operator==(const iterator& other) const { return !line_ && !other.line_; }

   private:
    Response* response_ = nullptr;
    std::optional<std::string> line_;
  };
  explicit LineRange(Response* r) : response_(r) {}
  iterator begin() { return iterator(response_); }
  iterator end() { return iterator(); }

 private:
  Response* response_;
};

inline Response::LineRange Response::lines() { return LineRange(this); }

// Decodes bytes by a charset name (utf-8, ascii, latin-1, ... anything ICU
// knows); invalid bytes become U+FFFD. Unknown charsets decode as UTF-8.
std::string decode_text(std::string_view bytes, std::string_view charset);

}  // namespace http
