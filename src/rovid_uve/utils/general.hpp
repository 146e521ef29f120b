// Small display helpers: byte sizes, the date-time form of detail views, a
// progress bar over any range, and the white-space rules of text splitting.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <ostream>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "console/io.hpp"

namespace rovid_uve {

// A byte count in binary units with one decimal: "512.0 B", "1.5 MB",
// "1024.0 TB". The unit test happens before rounding, so 1048575 bytes give
// "1024.0 KB"; a negative count stays in bytes.
std::string format_file_size(double size_bytes);

// "%Y-%m-%d %H:%M:%S UTC" of the value's own clock fields (no conversion to
// UTC; fractions dropped); "N/A" for null; any other value in its text form
// (a text unchanged).
std::string format_datetime(const base::DateTime& dt);
std::string format_datetime(const std::optional<base::DateTime>& dt);
std::string format_datetime(const base::Json& dt);

// Splits at every run of Unicode white space (Python's str.split()): no
// empty pieces, nothing before the first or after the last word.
std::vector<std::string> split_whitespace(std::string_view text);

// --- progress bar ------------------------------------------------------------

struct ProgressBarOptions {
  // The bar's label.
  std::string description = "Processing";
  // Drawn on the output stream of these IOStreams, as a bar when it is a
  // terminal; the process's IOStreams when null.
  std::shared_ptr<console::IOStreams> io;
};

// The drawing side of progress_bar. On a terminal it redraws one line,
// "<label>  [####      ]   40%", and ends it when closed; elsewhere it writes
// the label once.
class ProgressDisplay {
 public:
  ProgressDisplay(const ProgressBarOptions& options, std::optional<std::size_t> length);
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void advance();
  // Ends the display; later calls do nothing.
  void close();
  bool closed() const noexcept { return closed_; }

 private:
  void render();

  std::shared_ptr<console::IOStreams> io_;
  std::ostream& out_;
  std::string label_;
  bool terminal_;
  std::optional<std::size_t> length_;
  std::size_t pos_ = 0;
  std::string last_line_;
  bool closed_ = false;
};

// The items of a range, passed through one by one while a progress bar shows
// how far the iteration got. Nothing is drawn before iteration starts
// (begin()); the bar is closed when the items run out, when the ProgressBar
// is closed or destroyed before the end, or when an item throws. `R` is a
// reference type for a range the caller keeps, an object type for one handed
// over (std::views::all is not used: clang 14 cannot instantiate the library's
// view types).
template <std::ranges::input_range R>
class ProgressBar {
 public:
  ProgressBar(R&& range, ProgressBarOptions options)
      : range_(std::forward<R>(range)), options_(std::move(options)) {}
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar() { close(); }

  class iterator {
   public:
    using value_type = std::ranges::range_value_t<R>;
    using difference_type = std::ptrdiff_t;

    iterator() = default;
    decltype(auto) operator*() const { return *it_; }
    iterator& operator++() {
      ++it_;
      owner_->display_->advance();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& i, std::default_sentinel_t) { return i.at_end(); }

   private:
    friend class ProgressBar;
    iterator(ProgressBar* owner, std::ranges::iterator_t<R> it) : owner_(owner), it_(std::move(it)) {}
    // The end of the items closes the bar.
    bool at_end() const {
      if (it_ != std::ranges::end(owner_->range_)) return false;
      owner_->close();
      return true;
    }
    ProgressBar* owner_ = nullptr;
    std::ranges::iterator_t<R> it_{};
  };

  // Opens the bar (once) and starts the iteration.
  iterator begin() {
    if (!display_) {
      std::optional<std::size_t> length;
      if constexpr (std::ranges::sized_range<R>) length = std::ranges::size(range_);
      display_.emplace(options_, length);
    }
    return iterator(this, std::ranges::begin(range_));
  }
  std::default_sentinel_t end() const noexcept { return {}; }

  // Leaves the bar; the iteration is over.
  void close() {
    if (display_) display_->close();
  }

 private:
  R range_;
  ProgressBarOptions options_;
  std::optional<ProgressDisplay> display_;
};

template <std::ranges::input_range R>
ProgressBar<R> progress_bar(R&& iterable, ProgressBarOptions options = {}) {
  return ProgressBar<R>(std::forward<R>(iterable), std::move(options));
}

}  // namespace rovid_uve
