// One session used from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "http/session.hpp"
#include "support/loopback_server.hpp"
#include "support/test_pki.hpp"

namespace {

using zid_test::LoopbackServer;
using zid_test::RecordedRequest;
using zid_test::Reply;

TEST(Concurrency, ThreadsShareOneSessionAndItsPool) {
  LoopbackServer server;
  server.on("GET", "/echo", [](const RecordedRequest& r) {
    return Reply::json({{"n", r.param("n").value_or("")}, {"key", r.header("X-API-Key")}});
  });
  http::Session s({.base_url = server.url(),
                   .headers = {{"X-API-Key", "k"}},
                   .timeout = http::Timeout::all(10),
                   .limits = {.max_connections = 4, .max_keepalive_connections = 4}});
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string n = std::to_string(t * 1000 + i);
        try {
          auto r = s.get("/echo", {.params = {{"n", n}}});
          if (r.status_code() == 200 && r.json()["n"] == n && r.json()["key"] == "k") ++good;
        } catch (const std::exception& e) {
          ADD_FAILURE() << base::describe(e);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), kThreads * kEach);
  EXPECT_EQ(server.request_count(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_LE(s.idle_connections(), 4);
}

TEST(Concurrency, ThreadsShareOneMutualTlsContext) {
  auto server = LoopbackServer::https(/*require_client_cert=*/true);
  server->on("GET", "/who", [](const RecordedRequest& r) {
    return Reply::json(r.client_cert_subject.value_or(""));
  });
  const auto& pki = zid_test::TestPki::get();
  auto ctx = http::TlsContext::create_default_client();
  ctx->load_cert_chain(pki.client_cert, pki.client_key);
  ctx->load_verify_locations(pki.ca_cert);
  http::Session s({.base_url = server->url(),
                   .timeout = http::Timeout::all(10),
                   .limits = {.max_connections = 3, .max_keepalive_connections = 3},
                   .verify = ctx});
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        try {
          if (s.get("/who").json() == "zid-test-client") ++good;
        } catch (const std::exception& e) {
          ADD_FAILURE() << base::describe(e);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 60);
}

}  // namespace
