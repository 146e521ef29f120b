// Environment access, read at each call.
#pragma once

#include <optional>
#include <string>

namespace base::env {

// The variable's value, or nothing when it is not set.
std::optional<std::string> get(const char* name);
// The value, or `fallback` when unset.
std::string get_or(const char* name, std::string fallback);
bool is_set(const char* name);
// Whether the variable, trimmed and lower-cased, is "1", "true", "yes" or "on".
bool is_switched_on(const char* name);
void set(const char* name, const std::string& value);
void unset(const char* name);

// Sets (or unsets, for nullopt) a variable while it lives and restores the
// previous state afterwards. Meant for tests and short scoped overrides.
class ScopedVar {
 public:
  ScopedVar(const char* name, std::optional<std::string> value);
  ~ScopedVar();
  ScopedVar(const ScopedVar&) = delete;
  ScopedVar& operator=(const ScopedVar&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace base::env
