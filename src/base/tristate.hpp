// A value that may be not given, given as null, or given with a value.
//
// Settings and request bodies distinguish "leave as it is" (unset) from
// "clear it" (null) from "set it" (a value); std::optional cannot.
#pragma once

#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace base {

struct Unset {
  friend constexpr bool operator==(Unset, Unset) { return true; }
};
struct Null {
  friend constexpr bool operator==(Null, Null) { return true; }
};
inline constexpr Unset unset{};
inline constexpr Null null{};

template <class T>
class Tristate {
 public:
  constexpr Tristate() = default;
  constexpr Tristate(Unset) {}
  constexpr Tristate(Null) : state_(Null{}) {}
  constexpr Tristate(std::nullopt_t) : state_(Null{}) {}
  template <class U = T>
    requires std::is_constructible_v<T, U&&> &&
             (!std::is_same_v<std::decay_t<U>, Tristate>) &&
             (!std::is_same_v<std::decay_t<U>, Unset>) &&
             (!std::is_same_v<std::decay_t<U>, Null>) &&
             (!std::is_same_v<std::decay_t<U>, std::nullopt_t>)
  constexpr Tristate(U&& value) : state_(std::in_place_index<2>, std::forward<U>(value)) {}

  // A present optional becomes a value, an empty one becomes null.
  static Tristate from_optional(const std::optional<T>& value) {
    return value ? Tristate(*value) : Tristate(null);
  }

  constexpr bool is_unset() const noexcept { return state_.index() == 0; }
  constexpr bool is_null() const noexcept { return state_.index() == 1; }
  constexpr bool has_value() const noexcept { return state_.index() == 2; }
  // Given at all: null or a value.
  constexpr bool is_set() const noexcept { return !is_unset(); }

  const T& value() const {
    if (!has_value()) throw std::logic_error("Tristate holds no value");
    return std::get<2>(state_);
  }
  T& value() {
    if (!has_value()) throw std::logic_error("Tristate holds no value");
    return std::get<2>(state_);
  }
  const T* get() const noexcept { return has_value() ? &std::get<2>(state_) : nullptr; }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  T value_or(U&& fallback) const {
    return has_value() ? std::get<2>(state_) : static_cast<T>(std::forward<U>(fallback));
  }
  // Unset and null both give an empty optional.
  std::optional<T> to_optional() const {
    return has_value() ? std::optional<T>(std::get<2>(state_)) : std::nullopt;
  }

  friend bool operator==(const Tristate& a, const Tristate& b) = default;

 private:
  std::variant<Unset, Null, T> state_;
};

}  // namespace base
