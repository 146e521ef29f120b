// The process-wide warnings sink.
//
// Deprecated forms and questionable input warn through warn(); by default a
// warning is written to standard error as "<Category>: <message>". Tests and
// front ends install a capture (or their own sink) to see them instead.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace base::warnings {

enum class Category { User, Deprecation, PendingDeprecation, Future, Runtime };

// "UserWarning", "DeprecationWarning", ...
std::string_view category_name(Category category) noexcept;

struct Warning {
  Category category;
  std::string message;
  // The caller frame the warning is about (1: the function that warned).
  int stacklevel = 1;
};

// Issues a warning. `stacklevel` is kept in the record but plays no part in
// where the text goes.
void warn(std::string message, Category category = Category::User, int stacklevel = 1);

inline void deprecated(std::string message, int stacklevel = 2) {
  warn(std::move(message), Category::Deprecation, stacklevel);
}

// Filters decide before the sink whether a warning is shown. The newest
// filter is asked first; a warning no filter matches is shown.
enum class Action { ignore, show };

struct FilterEntry {
  Action action;
  // Matched from the start of the message, letter case ignored (a regular
  // expression; ".*word.*" finds the word anywhere).
  std::string message_pattern;
  Category category;
  friend bool operator==(const FilterEntry&, const FilterEntry&) = default;
};

// Puts the entry in front of the others, first removing an identical one, so
// the list holds it once however often it is installed. A pattern that is
// no valid expression is a std::invalid_argument.
void filter_warnings(const FilterEntry& entry);
std::vector<FilterEntry> filters();
// Removes every filter (tests).
void reset_filters();

using Sink = std::function<void(const Warning&)>;

// Replaces the sink; returns the previous one. An empty sink restores the
// default (standard error).
Sink set_sink(Sink sink);

// Collects every warning issued while it lives, in order, and restores the
// previous sink when it ends.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Warning> warnings() const;
  std::vector<std::string> messages(Category category) const;
  std::size_t count(Category category) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Warning> seen_;
  Sink previous_;
};

}  // namespace base::warnings
