// Shared pieces of the fuzz targets: what counts as a finding.
//
// A reader may refuse bad input only with the error kinds it documents (the
// base::Exception tree); any other exception, a broken promise or a crash
// stops the run with a message naming what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "base/errors.hpp"

namespace fuzz {

[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "\nFUZZ FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// A promise of the reader: stops the run when it does not hold.
#define FUZZ_CHECK(condition, detail)                                                           \
  do {                                                                                          \
    if (!(condition)) ::fuzz::fail("broken promise: " #condition, (detail));                    \
  } while (0)

// Runs `step`; a documented error (any base::Exception) is an acceptable
// answer to bad input and gives false, success gives true. Any other
// exception is a finding.
template <class F>
bool accepts(F&& step) {
  try {
    step();
    return true;
  } catch (const base::Exception&) {
    return false;
  } catch (const std::exception& e) {
    fail(std::string("foreign exception ") + typeid(e).name(), e.what());
  } catch (...) {
    fail("foreign exception of no std::exception type");
  }
}

// Whether a value has more than `limit` nodes. Aliases let a few hundred
// bytes of YAML stand for a value of half a million nodes (within the
// reader's bound); round trips of such values only slow the run down.
template <class Json>
bool larger_than(const Json& value, std::size_t limit) {
  std::size_t seen = 0;
  std::vector<const Json*> pending{&value};
  while (!pending.empty()) {
    const Json* node = pending.back();
    pending.pop_back();
    if (++seen > limit) return true;
    if (node->is_structured()) {
      for (const auto& child : *node) pending.push_back(&child);
    }
  }
  return false;
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
