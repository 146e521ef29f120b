// Spinners: a small animation drawn as one frame of text, chosen by the
// time it is rendered at, optionally followed by a blank and a label.
//
// The frame shown at time t is frame number
//   floor((t - start) * speed / interval) modulo the frame count,
// where start is the time of the first render (or the time given). Render
// options carry the time (RenderOptions::now), so a test renders any frame
// it likes by choosing the time, and a live region animates the spinner by
// redrawing it.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/renderable.hpp"
#include "console/text.hpp"

namespace console {

// A named animation: the time each frame is shown and the frames in order.
struct SpinnerAnimation {
  std::string_view name;
  std::chrono::milliseconds interval;
  std::vector<std::string> frames;
};

// The animations known by name: "dots" (braille), "dots2", "line",
// "simpleDots", "arc", "point", "star".
const std::vector<SpinnerAnimation>& spinner_animations();

struct SpinnerOptions {
  std::optional<Text> text;  // the label after the frame and a blank
  Style style;               // the frame's style
  double speed = 1.0;        // frames advance this many times faster
};

class Spinner : public Renderable {
 public:
  using Clock = std::chrono::steady_clock;

  // Throws base::KeyError for a name that is no known animation.
  explicit Spinner(std::string_view name = "dots", SpinnerOptions options = {});
  Spinner(const Spinner& other);
  Spinner& operator=(const Spinner& other);

  const SpinnerAnimation& animation() const { return *animation_; }
  const std::optional<Text>& text() const { return options_.text; }
  void set_text(std::optional<Text> text) { options_.text = std::move(text); }

  // Counts frames from `start` instead of the time of the first render.
  void set_start(Clock::time_point start);
  // Where the count starts: as set, or the first render's time (nothing
  // before the first render).
  std::optional<Clock::time_point> start() const;

  // The frame index and the styled line shown at `now`.
  std::size_t frame_index(Clock::time_point now) const;
  Text frame_text(Clock::time_point now) const;

  Lines render(const RenderOptions& options) const override;
  // The width of the first frame with its label.
  Measurement measure(const RenderOptions& options) const override;

 private:
  const SpinnerAnimation* animation_;
  SpinnerOptions options_;
  mutable std::mutex mutex_;  // guards start_, set by the first render
  mutable std::optional<Clock::time_point> start_;
};

}  // namespace console
