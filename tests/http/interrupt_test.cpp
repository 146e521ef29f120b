// Stopping a waiting request from outside: the caller's interrupt check,
// its wake time, and Ctrl+C through a keyboard-interrupt scope.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/errors.hpp"
#include "base/interrupt.hpp"
#include "http/session.hpp"
#include "support/loopback_server.hpp"

namespace {

using zid_test::LoopbackServer;
using zid_test::Reply;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Stop {};

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.on("GET", "/s", Reply::streamed({{"first\n"}, {"second\n", 0.0, gate_}}));
  }
  void TearDown() override { gate_->open(); }
  LoopbackServer server_;
  std::shared_ptr<zid_test::Gate> gate_ = std::make_shared<zid_test::Gate>();
  http::Session session_{{.base_url = server_.url(), .timeout = http::Timeout::all(30)}};
};

TEST_F(InterruptTest, TheCheckStopsABlockedReadAtItsWakeTime) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(200);
  auto r = session_.stream("GET", "/s", {.interrupt = [deadline] {
                                           if (Clock::now() >= deadline) throw Stop{};
                                         },
                                         .wake_by = deadline});
  EXPECT_EQ(r.next_line(), "first");
  const auto started = Clock::now();
  EXPECT_THROW(r.next_line(), Stop);
  EXPECT_LT(seconds_since(started), 0.5);
}

TEST_F(InterruptTest, CtrlCWakesTheScopesThreadAtOnce) {
  auto r = session_.stream("GET", "/s");
  EXPECT_EQ(r.next_line(), "first");
  base::KeyboardInterruptScope scope;
  ASSERT_TRUE(scope.active());
  std::thread presser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(::getpid(), SIGINT);
  });
  const auto started = Clock::now();
  EXPECT_THROW(r.next_line(), base::KeyboardInterrupt);
  presser.join();
  EXPECT_LT(seconds_since(started), 0.5);
  EXPECT_FALSE(base::keyboard_interrupt_pending());
}

TEST(KeyboardInterruptScopeTest, OnlyTheOwningThreadSeesTheInterrupt) {
  base::KeyboardInterruptScope scope;
  ASSERT_TRUE(scope.active());
  ::kill(::getpid(), SIGINT);
  std::atomic<bool> seen_elsewhere{true};
  std::thread([&] { seen_elsewhere = base::keyboard_interrupt_pending(); }).join();
  EXPECT_FALSE(seen_elsewhere.load());
  EXPECT_TRUE(base::keyboard_interrupt_pending());
  EXPECT_THROW(base::raise_if_keyboard_interrupt(), base::KeyboardInterrupt);
  EXPECT_NO_THROW(base::raise_if_keyboard_interrupt());
}

TEST(KeyboardInterruptScopeTest, AProgramsOwnHandlerIsLeftAlone) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ::sigaction(SIGINT, &ignore, &previous);
  {
    base::KeyboardInterruptScope scope;
    EXPECT_FALSE(scope.active());
    ::kill(::getpid(), SIGINT);
    EXPECT_FALSE(base::keyboard_interrupt_pending());
  }
  struct sigaction now {};
  ::sigaction(SIGINT, &previous, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

}  // namespace
