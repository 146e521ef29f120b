// Failures of the HTTP layer.
//
// A request either yields a response (of any status: a 404 is a response,
// not a failure) or throws one of the errors below. Callers tell three
// families apart, and each error names its kind with a stable type name
// (type_name(), used in messages such as "ReadTimeout: timed out"):
//
//   TransportError                the client got no response
//   |- TimeoutException           a phase ran past its time-out
//   |  |- ConnectTimeout          connecting (TCP and TLS handshake)
//   |  |- ReadTimeout             waiting for response bytes
//   |  |- WriteTimeout            sending the request
//   |  '- PoolTimeout             waiting for a free pooled connection
//   |- ConnectError               no connection could be made: refused,
//   |                             unresolvable host, TLS handshake or
//   |                             certificate verification failure
//   |- ReadError / WriteError     the connection broke after it was made
//   |- RemoteProtocolError        the server broke the HTTP protocol
//   |- TooManyRedirects           more redirects than the session allows
//   |- InsecureRedirect           a redirect from https to http (refused)
//   '- UnsupportedProtocol        a URL whose scheme is not http or https
//   StreamError                   misuse of a streamed response body
//   |- StreamClosed               read after the response was closed
//   |- StreamConsumed             the body was already iterated
//   '- ResponseNotRead            content/text/json of an unread stream
//
// Every TransportError carries the request it belongs to (request() may be
// null when the failure arose before a request existed).
#pragma once

#include <memory>
#include <string>

#include "base/errors.hpp"

namespace http {

struct Request;

enum class ErrorKind {
  ConnectTimeout,
  ReadTimeout,
  WriteTimeout,
  PoolTimeout,
  Connect,
  Read,
  Write,
  RemoteProtocol,
  TooManyRedirects,
  InsecureRedirect,
  UnsupportedProtocol,
  Other,
};

class HTTPError : public base::Exception {
 public:
  using base::Exception::Exception;
  std::string_view type_name() const noexcept override { return "HTTPError"; }
};

class TransportError : public HTTPError {
 public:
  explicit TransportError(std::string message, std::shared_ptr<const Request> request = nullptr,
                          ErrorKind kind = ErrorKind::Other)
      : HTTPError(std::move(message)), request_(std::move(request)), kind_(kind) {}
  std::string_view type_name() const noexcept override { return "TransportError"; }

  // The request the failure belongs to, or null.
  const std::shared_ptr<const Request>& request() const noexcept { return request_; }
  ErrorKind kind() const noexcept { return kind_; }

  // A time-out of any phase.
  bool is_timeout() const noexcept;
  // No connection could be made (and it was not a time-out).
  bool is_connect_failure() const noexcept { return kind_ == ErrorKind::Connect; }

 private:
  std::shared_ptr<const Request> request_;
  ErrorKind kind_;
};

#define HTTP_DECLARE_TRANSPORT_ERROR(Name, Base, Kind)                                  \
  class Name : public Base {                                                            \
   public:                                                                              \
    explicit Name(std::string message, std::shared_ptr<const Request> request = nullptr) \
        : Base(std::move(message), std::move(request), Kind) {}                         \
    std::string_view type_name() const noexcept override { return #Name; }             \
                                                                                        \
   protected:                                                                           \
    Name(std::string message, std::shared_ptr<const Request> request, ErrorKind kind)   \
        : Base(std::move(message), std::move(request), kind) {}                         \
  }

class TimeoutException : public TransportError {
 public:
  std::string_view type_name() const noexcept override { return "TimeoutException"; }

 protected:
  TimeoutException(std::string message, std::shared_ptr<const Request> request, ErrorKind kind)
      : TransportError(std::move(message), std::move(request), kind) {}
};

HTTP_DECLARE_TRANSPORT_ERROR(ConnectTimeout, TimeoutException, ErrorKind::ConnectTimeout);
HTTP_DECLARE_TRANSPORT_ERROR(ReadTimeout, TimeoutException, ErrorKind::ReadTimeout);
HTTP_DECLARE_TRANSPORT_ERROR(WriteTimeout, TimeoutException, ErrorKind::WriteTimeout);
HTTP_DECLARE_TRANSPORT_ERROR(PoolTimeout, TimeoutException, ErrorKind::PoolTimeout);
HTTP_DECLARE_TRANSPORT_ERROR(ConnectError, TransportError, ErrorKind::Connect);
HTTP_DECLARE_TRANSPORT_ERROR(ReadError, TransportError, ErrorKind::Read);
HTTP_DECLARE_TRANSPORT_ERROR(WriteError, TransportError, ErrorKind::Write);
HTTP_DECLARE_TRANSPORT_ERROR(RemoteProtocolError, TransportError, ErrorKind::RemoteProtocol);
HTTP_DECLARE_TRANSPORT_ERROR(TooManyRedirects, TransportError, ErrorKind::TooManyRedirects);
HTTP_DECLARE_TRANSPORT_ERROR(InsecureRedirect, TransportError, ErrorKind::InsecureRedirect);
HTTP_DECLARE_TRANSPORT_ERROR(UnsupportedProtocol, TransportError, ErrorKind::UnsupportedProtocol);

#undef HTTP_DECLARE_TRANSPORT_ERROR

class StreamError : public HTTPError {
 public:
  using HTTPError::HTTPError;
  std::string_view type_name() const noexcept override { return "StreamError"; }
};

class StreamClosed : public StreamError {
 public:
  StreamClosed()
      : StreamError("Attempted to read or stream content, but the stream has been closed.") {}
  std::string_view type_name() const noexcept override { return "StreamClosed"; }
};

class StreamConsumed : public StreamError {
 public:
  StreamConsumed()
      : StreamError("Attempted to read or stream some content, but the content has already "
                    "been streamed.") {}
  std::string_view type_name() const noexcept override { return "StreamConsumed"; }
};

class ResponseNotRead : public StreamError {
 public:
  ResponseNotRead()
      : StreamError("Attempted to access streaming response content, without having called "
                    "`read()`.") {}
  std::string_view type_name() const noexcept override { return "ResponseNotRead"; }
};

// Throws the TransportError subclass that matches `kind`.
[[noreturn]] void throw_transport_error(ErrorKind kind, std::string message,
                                        std::shared_ptr<const Request> request);

}  // namespace http
