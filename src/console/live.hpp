// A live region: a renderable drawn below the console's output and redrawn
// in place as it changes, by a refresh thread at a given rate (4 times a
// second by default) or on request.
//
//   console::Live live(console, console::Text("starting"));
//   live.start();
//   live.update(progress_view);          // drawn at the next refresh
//   console.print("a line of output");   // shows above the region
//   live.stop();                          // the last frame stays (or goes)
//
// One live region may be shown on a console at a time. While it is, what
// the console prints goes above the region, and the region is drawn again
// below it. A redraw rewrites only the lines that changed since the last
// frame (erasing each before it is written), so the screen never blanks as
// a whole. The region is cropped to the terminal's height: its first lines
// and a centred "..." line in bold red, unless the overflow mode says to
// crop without the marker or to show everything. When it stops, the last
// frame is drawn in full and kept, or erased when the region is transient.
//
// On a console that is no terminal nothing is redrawn: printed output goes
// straight through and the last frame is written once when the region
// stops (unless it is transient).
//
// The console's lock is the one lock: the refresh thread renders and
// writes while holding it, as printing does, so frames and printed lines
// never interleave.
//
// A region whose content is built elsewhere from changing data can be given
// a frame source: the refresh thread calls it before each timed redraw,
// outside the console's lock, and the source may call update() with a new
// renderable (or leave the current one). So the data's owner only marks its
// frame stale and never waits for a redraw; the source must not block on
// anything that waits for the console.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/errors.hpp"
#include "console/console.hpp"
#include "console/renderable.hpp"

namespace console {

// Starting a second live region on a console that shows one.
class LiveError : public base::RuntimeError {
 public:
  using base::RuntimeError::RuntimeError;
  std::string_view type_name() const noexcept override { return "LiveError"; }
};

enum class VerticalOverflow { crop, ellipsis, visible };

struct LiveOptions {
  double refresh_per_second = 4;  // for the refresh thread
  bool auto_refresh = true;       // run a refresh thread while started
  bool transient = false;         // erase the region when it stops
  VerticalOverflow vertical_overflow = VerticalOverflow::ellipsis;
  // Called on the refresh thread before each timed redraw, outside the
  // console's lock; it may call update(). Not called by refresh() or stop().
  std::function<void()> frame_source;
};

class Live {
 public:
  using Clock = std::chrono::steady_clock;

  // The console must outlive the region.
  explicit Live(Console& console, Content renderable = Content(RenderablePtr()), LiveOptions options = {});
  ~Live();
  Live(const Live&) = delete;
  Live& operator=(const Live&) = delete;

  // Shows the region (drawing it at once when `refresh` is set) and starts
  // the refresh thread. Throws LiveError when the console already shows a
  // live region; starting a started region does nothing.
  void start(bool refresh = false);
  // Stops the refresh thread, draws the last frame and keeps or erases it.
  // Stopping a stopped region does nothing.
  void stop();
  bool is_started() const;

  // The renderable to show from the next refresh on (at once when `refresh`).
  void update(Content renderable, bool refresh = false);
  // Renders the region and redraws the lines that changed.
  void refresh();
  // Renders as if the time were `now` (spinners show the frame of that time).
  void refresh_at(Clock::time_point now);

  // The lines of the last frame drawn (after cropping).
  Lines frame() const;

 private:
  friend class Console;
  // Printed output while the region is shown; the console's lock is held.
  void print_above_locked(std::string_view text);
  // Renders at `now` and draws what changed; the console's lock is held.
  void refresh_locked(Clock::time_point now, VerticalOverflow overflow);
  Lines render_locked(Clock::time_point now, VerticalOverflow overflow) const;
  std::string encode_line(const Line& line) const;
  // Escape codes moving the cursor from the region's last line to the start
  // of its line `row`.
  std::string to_row(std::size_t row) const;
  void run(std::stop_token stop);

  Console& console_;
  LiveOptions options_;
  RenderablePtr renderable_;            // under the console's lock
  bool started_ = false;                // under the console's lock
  Lines frame_;                         // the last frame drawn
  std::vector<std::string> drawn_;      // its lines as written
  std::mutex wake_mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace console
