#include "http/pool.hpp"

#include <algorithm>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "base/errors.hpp"
#include "http/errors.hpp"

namespace http::detail {

Handle::Handle() : easy(curl_easy_init()), multi(curl_multi_init()) {
  if (easy == nullptr || multi == nullptr) throw base::RuntimeError("libcurl could not be set up");
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L);
}

Handle::~Handle() {
  curl_multi_cleanup(multi);
  curl_easy_cleanup(easy);
}

bool Handle::idle_connection_spoiled() const {
  for (const curl_socket_t socket : sockets) {
    pollfd p{socket, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) != 0) return true;
  }
  return false;
}

int Handle::close_socket(void* self, curl_socket_t socket) {
  auto& open = static_cast<Handle*>(self)->sockets;
  open.erase(std::remove(open.begin(), open.end(), socket), open.end());
  return ::close(socket);
}

Pool::Pool(int max_connections, int max_keepalive)
    : max_connections_(max_connections), max_keepalive_(max_keepalive) {}

std::unique_ptr<Handle> Pool::acquire(std::optional<double> timeout,
                                      const std::shared_ptr<const Request>& request) {
  std::unique_lock lock(mu_);
  auto available = [&] {
    return closed_ || !idle_.empty() || max_connections_ <= 0 || in_use_ < max_connections_;
  };
  if (!available()) {
    const char* text = "Timed out waiting for a free connection from the pool";
    if (timeout && *timeout <= 0) throw PoolTimeout(text, request);
    if (timeout) {
      // Capped far beyond any real wait, so that a huge bound cannot
      // overflow the clock arithmetic.
      const auto wait = std::chrono::duration<double>(std::min(*timeout, 1e9));
      if (!cv_.wait_for(lock, wait, available)) throw PoolTimeout(text, request);
    } else {
      cv_.wait(lock, available);
    }
  }
  if (closed_) throw base::RuntimeError("Cannot send a request, as the session has been closed.");
  ++in_use_;
  if (!idle_.empty()) {
    auto handle = std::move(idle_.back());
    idle_.pop_back();
    return handle;
  }
  lock.unlock();
  try {
    return std::make_unique<Handle>();
  } catch (...) {
    lock.lock();
    --in_use_;
    cv_.notify_one();
    throw;
  }
}

void Pool::release(std::unique_ptr<Handle> handle) {
  std::unique_ptr<Handle> drop;
  {
    std::lock_guard lock(mu_);
    --in_use_;
    if (!closed_ && static_cast<int>(idle_.size()) < max_keepalive_) {
      idle_.push_back(std::move(handle));
    } else {
      drop = std::move(handle);
    }
  }
  cv_.notify_one();
}

void Pool::close() {
  std::vector<std::unique_ptr<Handle>> drop;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    drop.swap(idle_);
  }
  cv_.notify_all();
}

bool Pool::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

int Pool::idle() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(idle_.size());
}

}  // namespace http::detail
