// A console wrapper that keeps a plain-text copy of what was printed.
//
//   CapturingConsole out(console, /*capture=*/true);
//   out.print("[dim]saved[/dim]");      // shown on `console`, kept as "saved\n"
//   std::string text = out.get_captured_output();
//
// Every print reaches the wrapped console; while `capture` is on, the same
// print is rendered once more, at the wrapped console's current width and
// without colour or control sequences, and kept as one chunk. Everything
// else (size, rules, live regions, clearing) is the wrapped console's,
// reached through -> and never recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/console.hpp"

namespace rovid_uve {

class CapturingConsole {
 public:
  explicit CapturingConsole(std::shared_ptr<console::Console> original, bool capture_output = false)
      : original_console(std::move(original)), capture(capture_output) {}

  std::shared_ptr<console::Console> original_console;
  bool capture;
  std::vector<std::string> captured_output;

  template <class Printable>
  void print(const Printable& what, const console::PrintOptions& options = {}) {
    original_console->print(what, options);
    if (!capture) return;
    const auto copy = console::Console::capture(original_console->width(), console::ColorSystem::none);
    copy->print(what, options);
    captured_output.push_back(copy->captured());
  }

  // The chunks joined, or "" while capturing is off.
  std::string get_captured_output() const;

  console::Console* operator->() const noexcept { return original_console.get(); }
  console::Console& operator*() const noexcept { return *original_console; }
};

}  // namespace rovid_uve
