#include "console/spinner.hpp"

#include <cmath>

#include "base/errors.hpp"

namespace console {

const std::vector<SpinnerAnimation>& spinner_animations() {
  using std::chrono::milliseconds;
  static const std::vector<SpinnerAnimation> animations = {
      {"dots", milliseconds(80), {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"}},
      {"dots2", milliseconds(80), {"⣾", "⣽", "⣻", "⢿", "⡿", "⣟", "⣯", "⣷"}},
      {"line", milliseconds(130), {"-", "\\", "|", "/"}},
      {"simpleDots", milliseconds(400), {".  ", ".. ", "...", "   "}},
      {"arc", milliseconds(100), {"◜", "◠", "◝", "◞", "◡", "◟"}},
      {"point", milliseconds(125), {"∙∙∙", "●∙∙", "∙●∙", "∙∙●", "∙∙∙"}},
      {"star", milliseconds(70), {"✶", "✸", "✹", "✺", "✹", "✷"}},
  };
  return animations;
}

namespace {

const SpinnerAnimation& find_animation(std::string_view name) {
  for (const auto& a : spinner_animations())
    if (a.name == name) return a;
  throw base::KeyError("no spinner called '" + std::string(name) + "'");
}

}  // namespace

Spinner::Spinner(std::string_view name, SpinnerOptions options)
    : animation_(&find_animation(name)), options_(std::move(options)) {}

Spinner::Spinner(const Spinner& other) : animation_(other.animation_), options_(other.options_) {
  std::lock_guard lock(other.mutex_);
  start_ = other.start_;
}

Spinner& Spinner::operator=(const Spinner& other) {
  if (this == &other) return *this;
  std::optional<Clock::time_point> start;
  {
    std::lock_guard lock(other.mutex_);
    start = other.start_;
  }
  animation_ = other.animation_;
  options_ = other.options_;
  std::lock_guard lock(mutex_);
  start_ = start;
  return *this;
}

void Spinner::set_start(Clock::time_point start) {
  std::lock_guard lock(mutex_);
  start_ = start;
}

std::optional<Spinner::Clock::time_point> Spinner::start() const {
  std::lock_guard lock(mutex_);
  return start_;
}

std::size_t Spinner::frame_index(Clock::time_point now) const {
  Clock::time_point start;
  {
    std::lock_guard lock(mutex_);
    if (!start_) start_ = now;
    start = *start_;
  }
  double elapsed = std::chrono::duration<double>(now - start).count();
  double interval = std::chrono::duration<double>(animation_->interval).count();
  double frame = std::floor(elapsed * options_.speed / interval);
  auto count = static_cast<long long>(animation_->frames.size());
  long long index = static_cast<long long>(frame) % count;
  return static_cast<std::size_t>(index < 0 ? index + count : index);
}

static Text frame_with_label(const std::string& frame, const Style& style, const std::optional<Text>& label) {
  Text out(frame, style);
  if (!label) return out;
  Text line;
  line.append(out);
  line.append(" ");
  line.append(*label);
  return line;
}

Text Spinner::frame_text(Clock::time_point now) const {
  return frame_with_label(animation_->frames[frame_index(now)], options_.style, options_.text);
}

Lines Spinner::render(const RenderOptions& options) const { return frame_text(options.now).render(options); }

Measurement Spinner::measure(const RenderOptions& options) const {
  return frame_with_label(animation_->frames.front(), options_.style, options_.text).measure(options);
}

}  // namespace console
