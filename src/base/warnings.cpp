#include "base/warnings.hpp"

#include <cstdio>

namespace base::warnings {
namespace {

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

Sink& current_sink() {
  static Sink sink;
  return sink;
}

void write_to_stderr(const Warning& w) {
  const std::string line =
      std::string(category_name(w.category)) + ": " + w.message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::string_view category_name(Category category) noexcept {
  switch (category) {
    case Category::User: return "UserWarning";
    case Category::Deprecation: return "DeprecationWarning";
    case Category::PendingDeprecation: return "PendingDeprecationWarning";
    case Category::Future: return "FutureWarning";
    case Category::Runtime: return "RuntimeWarning";
  }
  return "Warning";
}

void warn(std::string message, Category category, int stacklevel) {
  Sink sink;
  {
    std::lock_guard lock(sink_mutex());
    sink = current_sink();
  }
  const Warning w{category, std::move(message), stacklevel};
  if (sink) {
    sink(w);
  } else {
    write_to_stderr(w);
  }
}

Sink set_sink(Sink sink) {
  std::lock_guard lock(sink_mutex());
  Sink previous = std::move(current_sink());
  current_sink() = std::move(sink);
  return previous;
}

Capture::Capture() {
  previous_ = set_sink([this](const Warning& w) {
    std::lock_guard lock(mutex_);
    seen_.push_back(w);
  });
}

Capture::~Capture() { set_sink(std::move(previous_)); }

std::vector<Warning> Capture::warnings() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<std::string> Capture::messages(Category category) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& w : seen_) {
    if (w.category == category) out.push_back(w.message);
  }
  return out;
}

std::size_t Capture::count(Category category) const { return messages(category).size(); }

void Capture::clear() {
  std::lock_guard lock(mutex_);
  seen_.clear();
}

}  // namespace base::warnings
