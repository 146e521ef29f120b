// The connection pool of a session (internal): libcurl handle pairs, each
// an easy handle with its own multi handle whose cache keeps the handle's
// kept-alive connection between requests.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <curl/curl.h>

#include "http/request.hpp"

namespace http::detail {

struct Handle {
  Handle();
  ~Handle();
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  // The sockets libcurl has opened through this handle and not yet closed:
  // between requests, those of the kept-alive connection.
  std::vector<curl_socket_t> sockets;

  // Whether the kept-alive connection has anything to read, or has been
  // closed or reset. An idle connection owes nothing: any byte there (a
  // TLS close alert, a stray body) makes it unfit to carry a request.
  bool idle_connection_spoiled() const;
  // Registers a socket libcurl opened; the close hook below drops it.
  void opened(curl_socket_t socket) { sockets.push_back(socket); }
  static int close_socket(void* self, curl_socket_t socket);
};

class Pool {
 public:
  Pool(int max_connections, int max_keepalive);
  // A free handle; waits up to `timeout` seconds (none: without limit) when
  // every connection is busy, then throws PoolTimeout. base::RuntimeError
  // once the pool is closed.
  std::unique_ptr<Handle> acquire(std::optional<double> timeout,
                                  const std::shared_ptr<const Request>& request);
  // Gives a handle back; it stays open when the keep-alive limit allows.
  void release(std::unique_ptr<Handle> handle);
  void close();
  bool closed() const;
  int idle() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Handle>> idle_;
  int in_use_ = 0;
  int max_connections_;
  int max_keepalive_;
  bool closed_ = false;
};

}  // namespace http::detail
