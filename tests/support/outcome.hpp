// Test helpers for checks that either return a value or fail with a
// base::ValueError whose message is the complete text meant for the user:
// both outcomes become one text, so that tables of cases can list a result
// and a message side by side.
#pragma once

#include <functional>
#include <string>
#include <type_traits>

#include "base/errors.hpp"

namespace zid_test {

// The message of the ValueError that `fn` throws, or "<no error>".
inline std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const base::ValueError& e) {
    return e.what();
  }
  return "<no error>";
}

// The class and message of the library error that `fn` throws, as
// "<class>: <message>", or "<no error>".
inline std::string typed_error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const base::Exception& e) {
    return std::string(e.type_name()) + ": " + e.what();
  }
  return "<no error>";
}

// What `fn` returns (a text as it is, a number in decimal), or the message
// of the ValueError it throws.
template <class Fn>
std::string outcome_of(Fn&& fn) {
  try {
    if constexpr (std::is_convertible_v<std::invoke_result_t<Fn>, std::string>) {
      return std::string(fn());
    } else {
      return std::to_string(fn());
    }
  } catch (const base::ValueError& e) {
    return e.what();
  }
}

}  // namespace zid_test
