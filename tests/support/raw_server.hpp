// A loopback HTTP server that answers with exact bytes, for tests of how the
// client copes with servers that break the protocol or drop connections
// (which LoopbackServer, built on a conforming library, cannot do).
//
//   zid_test::RawServer server([](const std::string& target) {
//     return std::vector<zid_test::RawServer::Piece>{
//         {"HTTP/1.1 204 No Content\r\nContent-Length: 2\r\n\r\n"},
//         {"{}", 0.05}};                         // 50 ms later
//   });
//   session.get(server.url("/x"));
//   server.connections();                        // accepted so far
//
// A script may also look at the whole request (method, body, which
// connection it came on and its place there) and end the connection after
// its pieces, with a clean close or a reset:
//
//   zid_test::RawServer server([](const zid_test::RawServer::Request& r) {
//     using Piece = zid_test::RawServer::Piece;
//     if (r.index == 2) return std::vector<Piece>{{"", 0, Piece::Hangup::Close}};
//     return std::vector<Piece>{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}};
//   });
//   server.requests();                           // read in full so far
//   server.wait_for_hangups(1);                  // connections it ended
//
// answer_at_once(bytes) makes every later connection get `bytes` the moment
// it is accepted, before its request has even arrived: an answer that is
// already waiting when the client starts to read.
//
// RawServer(script, RawServer::Tls{cert, key}) speaks HTTPS (a hang-up
// with Close then sends the TLS close alert before closing).
//
// Request bodies are read by their Content-Length (chunked bodies are not
// supported); connections stay open until the client closes them or a
// piece hangs up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct ssl_ctx_st;

namespace zid_test {

class RawServer {
 public:
  struct Piece {
    enum class Hangup { None, Close, Reset };
    std::string bytes;
    double pause_before = 0.0;  // seconds
    // After the bytes: Close ends the connection with a clean shutdown,
    // Reset aborts it (the client sees "connection reset").
    Hangup hangup = Hangup::None;
  };
  struct Request {
    std::string method;
    std::string target;  // path and query
    std::string body;
    int connection = 0;  // 1-based number of the connection it came on
    int index = 0;       // 1-based place among that connection's requests
  };
  // The answer to a request for `target` (path and query).
  using Script = std::function<std::vector<Piece>(const std::string& target)>;
  using RequestScript = std::function<std::vector<Piece>(const Request& request)>;

  struct Tls {
    std::string cert;  // PEM files
    std::string key;
  };

  explicit RawServer(Script script);
  explicit RawServer(RequestScript script, std::optional<Tls> tls = std::nullopt);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string url(const std::string& path) const;
  int connections() const noexcept { return connections_; }
  int requests() const noexcept { return requests_; }
  // Waits (at most `timeout` seconds) until the server has ended `n`
  // connections by a hang-up piece.
  bool wait_for_hangups(int n, double timeout = 5.0) const;
  void answer_at_once(std::string bytes);

 private:
  void serve(int fd, int connection);

  RequestScript script_;
  ::ssl_ctx_st* tls_ = nullptr;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> requests_{0};
  mutable std::mutex mu_;
  mutable std::condition_variable hung_up_;
  int hangups_ = 0;
  std::string early_answer_;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

}  // namespace zid_test
