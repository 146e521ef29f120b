#include "console/live.hpp"

#include <algorithm>

#include "console/text.hpp"

namespace console {
namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kEraseLine = "\x1b[2K";
constexpr std::string_view kEraseBelow = "\x1b[J";

std::string cursor_up(std::size_t rows) {
  if (rows == 0) return {};
  return "\x1b[" + std::to_string(rows) + "A";
}

}  // namespace

Live::Live(Console& console, Content renderable, LiveOptions options)
    : console_(console), options_(options), renderable_(renderable.get()) {}

Live::~Live() {
  try {
    stop();
  } catch (...) {
    // A region going away stops quietly.
  }
}

bool Live::is_started() const {
  std::lock_guard lock(console_.mutex_);
  return started_;
}

void Live::start(bool refresh) {
  {
    std::lock_guard lock(console_.mutex_);
    if (started_) return;
    if (console_.live_) throw LiveError("Only one live display may be active at once");
    console_.live_ = this;
    started_ = true;
    frame_.clear();
    drawn_.clear();
    if (console_.is_terminal()) console_.write_locked(kHideCursor);
    if (refresh) refresh_locked(Clock::now(), options_.vertical_overflow);
  }
  if (options_.auto_refresh && options_.refresh_per_second > 0)
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void Live::stop() {
  if (thread_.joinable()) {
    thread_.request_stop();
    {
      std::lock_guard wake(wake_mutex_);
    }
    wake_.notify_all();
    thread_.join();
  }
  std::lock_guard lock(console_.mutex_);
  if (!started_) return;
  // The console lets go of the region even when the last write fails.
  struct Release {
    Live& live;
    ~Release() {
      live.console_.live_ = nullptr;
      live.started_ = false;
    }
  } release{*this};
  if (console_.is_terminal()) {
    // The last frame in full: nothing of it is hidden once it stays.
    refresh_locked(Clock::now(), VerticalOverflow::visible);
    std::string out;
    if (options_.transient) {
      out = drawn_.empty() ? std::string("\r") : to_row(0);
      out += kEraseBelow;
    } else if (!drawn_.empty()) {
      out = "\n";
    }
    out += kShowCursor;
    console_.write_locked(out);
  } else if (!options_.transient) {
    frame_ = render_locked(Clock::now(), VerticalOverflow::visible);
    std::string out;
    for (const auto& line : frame_) out += encode_line(line) + "\n";
    console_.write_locked(out);
  }
}

void Live::update(Content renderable, bool refresh) {
  std::lock_guard lock(console_.mutex_);
  renderable_ = renderable.get();
  if (refresh && started_) refresh_locked(Clock::now(), options_.vertical_overflow);
}

void Live::refresh() { refresh_at(Clock::now()); }

void Live::refresh_at(Clock::time_point now) {
  std::lock_guard lock(console_.mutex_);
  if (started_) refresh_locked(now, options_.vertical_overflow);
}

Lines Live::frame() const {
  std::lock_guard lock(console_.mutex_);
  return frame_;
}

void Live::run(std::stop_token stop) {
  auto interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / options_.refresh_per_second));
  std::unique_lock wake(wake_mutex_);
  while (!stop.stop_requested()) {
    if (wake_.wait_for(wake, stop, interval, [] { return false; })) break;
    if (stop.stop_requested()) break;
    wake.unlock();
    if (options_.frame_source) {
      try {
        options_.frame_source();
      } catch (...) {
        // A source that fails leaves the region as it was.
      }
    }
    refresh();
    wake.lock();
  }
}

Lines Live::render_locked(Clock::time_point now, VerticalOverflow overflow) const {
  if (!renderable_) return {};
  RenderOptions o = console_.render_options();
  o.now = now;
  int width = o.max_width;
  int height = std::max(1, console_.height());
  // One line more than fits tells whether the region is cropped.
  if (overflow != VerticalOverflow::visible) o.max_lines = height + 1;
  Lines lines = renderable_->render(o);
  for (auto& line : lines)
    if (line_width(line) > width) line = adjust_line(std::move(line), width);
  if (overflow != VerticalOverflow::visible && static_cast<int>(lines.size()) > height) {
    if (overflow == VerticalOverflow::crop) {
      lines.resize(static_cast<std::size_t>(height));
    } else {
      lines.resize(static_cast<std::size_t>(height - 1));
      Text marker("...", Style().set(kBold, true).set_color(Color::standard(1)),
                  TextOptions{.justify = Justify::center, .overflow = Overflow::crop});
      RenderOptions mo = o.with_width(width);
      mo.soft_wrap = false;
      Line line = marker.render(mo).front();
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

std::string Live::encode_line(const Line& line) const {
  std::string text = console_.encode({line});
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string Live::to_row(std::size_t row) const {
  std::string out = "\r";
  if (!drawn_.empty()) out += cursor_up(drawn_.size() - 1 - row);
  return out;
}

void Live::refresh_locked(Clock::time_point now, VerticalOverflow overflow) {
  if (!console_.is_terminal()) return;  // drawn once, when it stops
  Lines lines = render_locked(now, overflow);
  std::vector<std::string> next;
  next.reserve(lines.size());
  for (const auto& line : lines) next.push_back(encode_line(line));
  const std::size_t old_height = drawn_.size(), new_height = next.size();
  std::size_t first = 0;
  while (first < old_height && first < new_height && drawn_[first] == next[first]) ++first;
  frame_ = std::move(lines);
  if (first == old_height && first == new_height) return;  // nothing changed

  // The cursor rests on the region's last line (or, with no lines, at the
  // start of the line where the region begins). Go up to the first changed
  // line, rewrite the changed lines, step over the others, and erase what
  // the old frame had below the new one.
  std::string out = first < old_height ? to_row(first) : std::string("\r");
  if (first >= old_height && old_height > 0) out += "\n";
  for (std::size_t i = first; i < new_height; ++i) {
    if (i > first) out += "\r\n";
    if (i >= old_height || drawn_[i] != next[i]) {
      out += kEraseLine;
      out += next[i];
    }
  }
  if (new_height < old_height) {
    if (first < new_height) out += "\r\n";
    out += kEraseBelow;
    if (new_height > 0) out += "\x1b[1A";
  }
  drawn_ = std::move(next);
  console_.write_locked(out);
}

void Live::print_above_locked(std::string_view text) {
  if (!started_ || !console_.is_terminal()) {
    console_.write_locked(text);
    return;
  }
  // Erase the region, print, and draw the region again below the output.
  std::string out = drawn_.empty() ? std::string("\r") : to_row(0);
  out += kEraseBelow;
  out += text;
  if (!text.empty() && text.back() != '\n') out += '\n';
  for (std::size_t i = 0; i < drawn_.size(); ++i) {
    if (i > 0) out += '\n';
    out += drawn_[i];
  }
  console_.write_locked(out);
}

}  // namespace console
