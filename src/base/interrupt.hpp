// Requests to stop that are not ordinary errors: the user's Ctrl+C and the
// cancellation of a wait from outside.
//
// Neither derives from std::exception, so handlers of ordinary errors
// (`catch (const std::exception&)`) let them pass; clean-up code that must
// run in every case catches `...` and rethrows.
//
//   base::KeyboardInterruptScope scope;   // SIGINT now raises, on this thread
//   ... blocking HTTP reads wake at once and throw base::KeyboardInterrupt;
//   base::raise_if_keyboard_interrupt();  // a check point of the thread's own
//
// While a scope lives, SIGINT sets a flag and writes one byte into a pipe
// whose reading end waiting code may watch (keyboard_interrupt_wake_fd), so a
// blocked wait wakes at once. Only the thread that opened the scope sees the
// interrupt, as only the main thread of the reference runtime does; other
// threads (background decision posts, key readers) go on undisturbed. The
// previous SIGINT disposition comes back when the scope ends. A scope opened
// while SIGINT is not at its default disposition (the program handles or
// ignores it) installs nothing and sees nothing.
#pragma once

#include <string>

namespace base {

class BaseInterruption {
 public:
  explicit BaseInterruption(std::string message = {}) : message_(std::move(message)) {}
  virtual ~BaseInterruption() = default;
  const char* what() const noexcept { return message_.c_str(); }
  virtual const char* type_name() const noexcept { return "BaseInterruption"; }

 private:
  std::string message_;
};

// The user pressed Ctrl+C.
class KeyboardInterrupt : public BaseInterruption {
 public:
  KeyboardInterrupt() : BaseInterruption("") {}
  const char* type_name() const noexcept override { return "KeyboardInterrupt"; }
};

// A wait was called off from outside (a deadline, a consumer that left).
class Cancelled : public BaseInterruption {
 public:
  using BaseInterruption::BaseInterruption;
  const char* type_name() const noexcept override { return "Cancelled"; }
};

class KeyboardInterruptScope {
 public:
  KeyboardInterruptScope();
  ~KeyboardInterruptScope();
  KeyboardInterruptScope(const KeyboardInterruptScope&) = delete;
  KeyboardInterruptScope& operator=(const KeyboardInterruptScope&) = delete;

  // Whether this scope installed the handler (false when SIGINT was not at
  // its default or another scope is open).
  bool active() const noexcept { return active_; }

 private:
  bool active_ = false;
};

// A Ctrl+C arrived and waits for the calling thread (the scope's owner).
bool keyboard_interrupt_pending() noexcept;
// Throws KeyboardInterrupt (and clears the request) when one is pending for
// the calling thread.
void raise_if_keyboard_interrupt();
// The pipe end that becomes readable on Ctrl+C, for the scope's own thread;
// -1 on any other thread or without a scope.
int keyboard_interrupt_wake_fd() noexcept;

}  // namespace base
