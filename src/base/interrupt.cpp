#include "base/interrupt.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace base {
namespace {

std::atomic<bool> g_pending{false};
std::atomic<int> g_write_fd{-1};
int g_read_fd = -1;
std::atomic<std::thread::id> g_owner{};
struct sigaction g_previous {};
std::mutex g_scope_mutex;  // one scope at a time

void on_sigint(int) {
  const int saved = errno;
  g_pending.store(true);
  const int fd = g_write_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

void drain() noexcept {
  if (g_read_fd < 0) return;
  char buffer[64];
  while (::read(g_read_fd, buffer, sizeof buffer) > 0) {
  }
}

bool owned_by_caller() noexcept { return g_write_fd.load() >= 0 && g_owner.load() == std::this_thread::get_id(); }

}  // namespace

KeyboardInterruptScope::KeyboardInterruptScope() {
  std::unique_lock lock(g_scope_mutex, std::try_to_lock);
  if (!lock.owns_lock() || g_write_fd.load() >= 0) return;
  struct sigaction current {};
  if (::sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_read_fd = fds[0];
  g_owner.store(std::this_thread::get_id());
  g_pending.store(false);
  g_write_fd.store(fds[1]);
  struct sigaction action {};
  action.sa_handler = on_sigint;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked poll returns at once
  if (::sigaction(SIGINT, &action, &g_previous) != 0) {
    g_write_fd.store(-1);
    ::close(fds[0]);
    ::close(fds[1]);
    g_read_fd = -1;
    return;
  }
  active_ = true;
}

KeyboardInterruptScope::~KeyboardInterruptScope() {
  if (!active_) return;
  std::lock_guard lock(g_scope_mutex);
  ::sigaction(SIGINT, &g_previous, nullptr);
  const int write_fd = g_write_fd.exchange(-1);
  ::close(write_fd);
  ::close(g_read_fd);
  g_read_fd = -1;
  g_pending.store(false);
  g_owner.store(std::thread::id{});
}

bool keyboard_interrupt_pending() noexcept { return g_pending.load() && owned_by_caller(); }

void raise_if_keyboard_interrupt() {
  if (!keyboard_interrupt_pending()) return;
  g_pending.store(false);
  drain();
  throw KeyboardInterrupt();
}

int keyboard_interrupt_wake_fd() noexcept { return owned_by_caller() ? g_read_fd : -1; }

}  // namespace base
