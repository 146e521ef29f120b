// A TCP port on 127.0.0.1 that accepts connections at the kernel level and
// never reads or answers: connecting succeeds, a TLS handshake or a request
// then waits forever. For connect and read time-out tests.
//
//   zid_test::SilentListener silent;
//   session.get("https://127.0.0.1:" + std::to_string(silent.port()) + "/");
//
// ClosedPort gives a port on which nothing listens (connections refused).
#pragma once

namespace zid_test {

class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const noexcept { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port that was free a moment ago and has no listener.
int closed_port();

}  // namespace zid_test
