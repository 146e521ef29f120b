#include "base/env.hpp"

#include <cstdlib>

#include "base/pytext.hpp"

namespace base::env {

std::optional<std::string> get(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string get_or(const char* name, std::string fallback) {
  auto value = get(name);
  return value ? *value : std::move(fallback);
}

bool is_set(const char* name) { return std::getenv(name) != nullptr; }

void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

void unset(const char* name) { ::unsetenv(name); }

ScopedVar::ScopedVar(const char* name, std::optional<std::string> value)
    : name_(name), previous_(get(name)) {
  if (value) {
    set(name, *value);
  } else {
    unset(name);
  }
}

ScopedVar::~ScopedVar() {
  if (previous_) {
    set(name_.c_str(), *previous_);
  } else {
    unset(name_.c_str());
  }
}

bool is_switched_on(const char* name) {
  const std::string value = pytext::lower(pytext::strip(get_or(name, "")));
  return value == "1" || value == "true" || value == "yes" || value == "on";
}

}  // namespace base::env
