// A loopback HTTP server that answers with exact bytes, for tests of how the
// client copes with servers that break the protocol (which LoopbackServer,
// built on a conforming library, cannot do).
//
//   zid_test::RawServer server([](const std::string& target) {
//     return std::vector<zid_test::RawServer::Piece>{
//         {"HTTP/1.1 204 No Content\r\nContent-Length: 2\r\n\r\n"},
//         {"{}", 0.05}};                         // 50 ms later
//   });
//   session.get(server.url("/x"));
//   server.connections();                        // accepted so far
//
// Requests are read up to the end of their headers (bodies are not
// supported); connections stay open until the client closes them.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zid_test {

class RawServer {
 public:
  struct Piece {
    std::string bytes;
    double pause_before = 0.0;  // seconds
  };
  // The answer to a GET of `target` (path and query).
  using Script = std::function<std::vector<Piece>(const std::string& target)>;

  explicit RawServer(Script script);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string url(const std::string& path) const;
  int connections() const noexcept { return connections_; }

 private:
  void serve(int fd);

  Script script_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  std::vector<int> client_fds_;
};

}  // namespace zid_test
