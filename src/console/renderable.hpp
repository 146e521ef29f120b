// The renderable interface shared by everything the console can print.
//
// A renderable draws itself at a given width into lines of styled segments
// and can tell how wide it would like to be. Containers (panels, tables,
// groups) call the same two functions on what they hold. Time-dependent
// renderables (spinners) read `now` from the options, and a live region
// redraws by calling render again, so neither needs more than this.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "console/color.hpp"
#include "console/segment.hpp"

namespace console {

enum class Justify { default_justify, left, center, right };
enum class Overflow { fold, crop, ellipsis, ignore };
enum class VerticalAlign { top, middle, bottom };

struct RenderOptions {
  int max_width = 80;              // cells available
  int min_width = 1;
  std::optional<int> height;       // fixed height, when the container imposes one
  bool is_terminal = false;
  ColorSystem color_system = ColorSystem::none;
  std::optional<Justify> justify;  // overrides for text inside
  std::optional<Overflow> overflow;
  bool no_wrap = false;
  // Lines are not wrapped or cropped at max_width (the terminal wraps them).
  bool soft_wrap = false;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  // Only the first this many lines are wanted (a live region shows no
  // more than the terminal's height): a renderable may stop there. What it
  // gives is then the start of what it would draw.
  std::optional<int> max_lines;

  bool lines_full(std::size_t count) const {
    return max_lines && static_cast<long long>(count) >= *max_lines;
  }
  // The budget left after `used` lines.
  RenderOptions after_lines(std::size_t used) const {
    RenderOptions o = *this;
    if (o.max_lines) o.max_lines = std::max(0, *o.max_lines - static_cast<int>(used));
    return o;
  }

  RenderOptions with_width(int width) const {
    RenderOptions o = *this;
    o.max_width = std::max(0, width);
    o.min_width = std::min(o.min_width, o.max_width);
    return o;
  }
  RenderOptions with_height(std::optional<int> h) const {
    RenderOptions o = *this;
    o.height = h;
    return o;
  }
};

// The smallest and largest widths at which a renderable looks right.
struct Measurement {
  int minimum = 0;
  int maximum = 0;
  Measurement clamp(int lo, int hi) const {
    int mx = std::clamp(maximum, lo, std::max(lo, hi));
    return {std::clamp(minimum, lo, mx), mx};
  }
  Measurement operator+(int extra) const { return {minimum + extra, maximum + extra}; }
};

class Renderable {
 public:
  virtual ~Renderable() = default;
  // Draws at options.max_width; a line may be narrower than that.
  virtual Lines render(const RenderOptions& options) const = 0;
  // Defaults to wanting the whole width.
  virtual Measurement measure(const RenderOptions& options) const {
    return {options.max_width, options.max_width};
  }
};

using RenderablePtr = std::shared_ptr<const Renderable>;

class Text;

// Anything a container accepts as content: a renderable (copied into shared
// ownership or shared as it is), a Text, or a markup string.
class Content {
 public:
  Content(RenderablePtr ptr) : ptr_(std::move(ptr)) {}
  Content(const Text& text);
  Content(const std::string& markup);
  Content(std::string_view markup);
  Content(const char* markup) : Content(std::string_view(markup)) {}
  template <typename T>
    requires(std::is_base_of_v<Renderable, std::decay_t<T>> &&
             !std::is_same_v<std::decay_t<T>, Text>)
  Content(T&& value) : ptr_(std::make_shared<std::decay_t<T>>(std::forward<T>(value))) {}

  const RenderablePtr& get() const { return ptr_; }
  const Renderable& operator*() const { return *ptr_; }
  const Renderable* operator->() const { return ptr_.get(); }

 private:
  RenderablePtr ptr_;
};

}  // namespace console
