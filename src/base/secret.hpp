// Secret text: every printed form hides it; only get_secret_value() shows it.
#pragma once

#include <string>
#include <string_view>

namespace base {

class SecretStr {
 public:
  SecretStr() = default;
  explicit SecretStr(std::string value) : value_(std::move(value)) {}

  const std::string& get_secret_value() const noexcept { return value_; }
  bool empty() const noexcept { return value_.empty(); }

  // "**********", or "" for an empty secret.
  std::string str() const { return value_.empty() ? "" : std::string(kMask); }
  // "SecretStr('**********')" (or "SecretStr('')").
  std::string repr() const { return "SecretStr('" + str() + "')"; }

  friend bool operator==(const SecretStr& a, const SecretStr& b) = default;

  static constexpr std::string_view kMask = "**********";

 private:
  std::string value_;
};

}  // namespace base
