#include "http/errors.hpp"

namespace http {

bool TransportError::is_timeout() const noexcept {
  return kind_ == ErrorKind::ConnectTimeout || kind_ == ErrorKind::ReadTimeout ||
         kind_ == ErrorKind::WriteTimeout || kind_ == ErrorKind::PoolTimeout;
}

void throw_transport_error(ErrorKind kind, std::string message,
                           std::shared_ptr<const Request> request) {
  switch (kind) {
    case ErrorKind::ConnectTimeout: throw ConnectTimeout(std::move(message), std::move(request));
    case ErrorKind::ReadTimeout: throw ReadTimeout(std::move(message), std::move(request));
    case ErrorKind::WriteTimeout: throw WriteTimeout(std::move(message), std::move(request));
    case ErrorKind::PoolTimeout: throw PoolTimeout(std::move(message), std::move(request));
    case ErrorKind::Connect: throw ConnectError(std::move(message), std::move(request));
    case ErrorKind::Read: throw ReadError(std::move(message), std::move(request));
    case ErrorKind::Write: throw WriteError(std::move(message), std::move(request));
    case ErrorKind::RemoteProtocol:
      throw RemoteProtocolError(std::move(message), std::move(request));
    case ErrorKind::TooManyRedirects:
      throw TooManyRedirects(std::move(message), std::move(request));
    case ErrorKind::InsecureRedirect:
      throw InsecureRedirect(std::move(message), std::move(request));
    case ErrorKind::UnsupportedProtocol:
      throw UnsupportedProtocol(std::move(message), std::move(request));
    case ErrorKind::Other: break;
  }
  throw TransportError(std::move(message), std::move(request));
}

}  // namespace http
