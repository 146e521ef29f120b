#include "base/warnings.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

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

// A compiled message pattern: anchored at the start, caseless, UTF.
class Matcher {
 public:
  explicit Matcher(const std::string& pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_ANCHORED | PCRE2_CASELESS | PCRE2_UTF | PCRE2_DOTALL, &error, &offset,
                          nullptr);
    if (!code_) throw std::invalid_argument("bad warning filter pattern: " + pattern);
  }
  ~Matcher() { pcre2_code_free(code_); }
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  bool matches(const std::string& text) const {
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_, nullptr);
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data,
                               nullptr);
    pcre2_match_data_free(data);
    return rc >= 0;
  }

 private:
  pcre2_code* code_ = nullptr;
};

struct CompiledFilter {
  FilterEntry entry;
  std::shared_ptr<const Matcher> matcher;
};

std::vector<CompiledFilter>& filter_list() {
  static std::vector<CompiledFilter> list;
  return list;
}

bool ignored(const Warning& w) {
  std::vector<CompiledFilter> list;
  {
    std::lock_guard lock(sink_mutex());
    list = filter_list();
  }
  for (const auto& filter : list) {
    if (filter.entry.category != w.category || !filter.matcher->matches(w.message)) continue;
    return filter.entry.action == Action::ignore;
  }
  return false;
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
  if (ignored(w)) return;
  if (sink) {
    sink(w);
  } else {
    write_to_stderr(w);
  }
}

void filter_warnings(const FilterEntry& entry) {
  auto matcher = std::make_shared<const Matcher>(entry.message_pattern);
  std::lock_guard lock(sink_mutex());
  auto& list = filter_list();
  std::erase_if(list, [&](const CompiledFilter& filter) { return filter.entry == entry; });
  list.insert(list.begin(), CompiledFilter{entry, std::move(matcher)});
}

std::vector<FilterEntry> filters() {
  std::lock_guard lock(sink_mutex());
  std::vector<FilterEntry> out;
  for (const auto& filter : filter_list()) out.push_back(filter.entry);
  return out;
}

void reset_filters() {
  std::lock_guard lock(sink_mutex());
  filter_list().clear();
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
