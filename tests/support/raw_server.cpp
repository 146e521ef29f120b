#include "support/raw_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <strings.h>

namespace zid_test {
namespace {

// The Content-Length of a request head, 0 when it has none.
std::size_t content_length(const std::string& head) {
  std::size_t pos = 0;
  while ((pos = head.find("\r\n", pos)) != std::string::npos) {
    pos += 2;
    static constexpr char kName[] = "content-length:";
    if (::strncasecmp(head.c_str() + pos, kName, sizeof kName - 1) == 0) {
      return std::strtoull(head.c_str() + pos + sizeof kName - 1, nullptr, 10);
    }
  }
  return 0;
}

}  // namespace

RawServer::RawServer(Script script)
    : RawServer(RequestScript([script = std::move(script)](const Request& r) {
        return script(r.target);
      })) {}

RawServer::RawServer(RequestScript script, std::optional<Tls> tls) : script_(std::move(script)) {
  if (tls) {
    tls_ = SSL_CTX_new(TLS_server_method());
    if (tls_ == nullptr ||
        SSL_CTX_use_certificate_chain_file(tls_, tls->cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_, tls->key.c_str(), SSL_FILETYPE_PEM) != 1) {
      SSL_CTX_free(tls_);
      throw std::runtime_error("raw server could not load its certificate");
    }
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("raw server could not listen");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      const int connection = ++connections_;
      workers_.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
  });
}

RawServer::~RawServer() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& w : workers_) w.join();
  ::close(listen_fd_);
  SSL_CTX_free(tls_);
}

std::string RawServer::url(const std::string& path) const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

bool RawServer::wait_for_hangups(int n, double timeout) const {
  std::unique_lock lock(mu_);
  return hung_up_.wait_for(lock, std::chrono::duration<double>(timeout),
                           [&] { return hangups_ >= n; });
}

void RawServer::answer_at_once(std::string bytes) {
  std::lock_guard lock(mu_);
  early_answer_ = std::move(bytes);
}

// Serves one connection and closes it.
void RawServer::serve(int fd, int connection) {
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(tls_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      ::close(fd);
      return;
    }
  }
  auto write = [&](const std::string& bytes) {
    if (bytes.empty()) return;
    if (ssl) {
      SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
    } else {
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
  };
  auto finish = [&] {
    if (ssl) SSL_free(ssl);
    ::close(fd);
  };
  std::string early;
  {
    std::lock_guard lock(mu_);
    early = early_answer_;
  }
  write(early);
  std::string pending;
  char buf[4096];
  int index = 0;
  while (!stopping_) {
    const auto end = pending.find("\r\n\r\n");
    const std::string head = end == std::string::npos ? "" : pending.substr(0, end + 2);
    const std::size_t length = content_length(head);
    if (end != std::string::npos && pending.size() >= end + 4 + length) {
      Request request;
      request.body = pending.substr(end + 4, length);
      pending.erase(0, end + 4 + length);
      const auto sp1 = head.find(' ');
      const auto sp2 = head.find(' ', sp1 + 1);
      request.method = head.substr(0, sp1);
      request.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
      request.connection = connection;
      request.index = ++index;
      ++requests_;
      for (const auto& piece : script_(request)) {
        if (piece.pause_before > 0) {
          std::this_thread::sleep_for(std::chrono::duration<double>(piece.pause_before));
        }
        write(piece.bytes);
        if (piece.hangup == Piece::Hangup::None) continue;
        if (piece.hangup == Piece::Hangup::Reset) {
          const linger abortive{1, 0};
          ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        } else if (ssl) {
          SSL_shutdown(ssl);  // the close alert
        }
        finish();
        {
          std::lock_guard lock(mu_);
          ++hangups_;
        }
        hung_up_.notify_all();
        return;
      }
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    if ((ssl == nullptr || SSL_pending(ssl) == 0) && ::poll(&p, 1, 50) <= 0) continue;
    const ssize_t got = ssl ? SSL_read(ssl, buf, sizeof buf) : ::recv(fd, buf, sizeof buf, 0);
    if (got <= 0) break;
    pending.append(buf, static_cast<std::size_t>(got));
  }
  finish();
}

}  // namespace zid_test
