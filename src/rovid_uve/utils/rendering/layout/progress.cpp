#include "rovid_uve/utils/rendering/layout/progress.hpp"

#include <cmath>
#include <cstdio>

#include "base/errors.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/utils/rendering/layout/detail/progress_internal.hpp"
#include "rovid_uve/utils/rendering/models.hpp"

namespace rovid_uve {

namespace progress_detail {

namespace {

std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

void require_finite(double value) {
  if (!std::isfinite(value)) throw base::ValueError("elapsed time is not a finite number");
}

}  // namespace

double _spinner_time() { return monotonic_now(); }

std::optional<double> _resolve_elapsed_time(std::optional<double> started_at, std::optional<double> server_elapsed_time,
                                            std::optional<double> streaming_started_at) {
  if (server_elapsed_time && streaming_started_at) return server_elapsed_time;
  if (!started_at) return std::nullopt;
  const double elapsed = monotonic_now() - *started_at;
  if (!std::isfinite(elapsed)) return std::nullopt;
  return elapsed;
}

std::string _format_elapsed_suffix(double elapsed) {
  require_finite(elapsed);
  if (elapsed >= 1) return fixed(elapsed, 2) + "s";
  const double ms = std::trunc(elapsed * 1000);
  return ms > 0 ? fixed(ms, 0) + "ms" : "<1ms";
}

std::optional<std::string> _delegation_tool_title(std::string_view tool_name) {
  for (std::string_view prefix : {"delegate_to_", "delegate_"}) {
    if (tool_name.starts_with(prefix)) return "Sub-Agent: " + std::string(tool_name.substr(prefix.size()));
  }
  return std::nullopt;
}

std::string _strip_path_and_extension(std::string_view tool_name) {
  const auto slash = tool_name.rfind('/');
  std::string_view base = slash == std::string_view::npos ? tool_name : tool_name.substr(slash + 1);
  return std::string(base.substr(0, base.find('.')));
}

bool _has_running_steps(const StepManager& steps) {
  for (const auto& [id, step] : steps.by_id()) {
    const std::string& status = step->status;
    if (status != "finished" && status != "failed" && status != "stopped") return true;
  }
  return false;
}

}  // namespace progress_detail

std::string get_spinner_char() {
  const double t = progress_detail::_spinner_time();
  const auto tick = static_cast<long long>(std::trunc(t * 10));
  const long long index = ((tick % 10) + 10) % 10;
  return std::string(progress_detail::_SPINNER_FRAMES[index]);
}

std::string get_spinner() { return get_spinner_char(); }

console::Lines TrailingSpinnerLine::render(const console::RenderOptions& options) const {
  console::Text line = base_text_;
  line.append(" ");
  line.append(spinner_.frame_text(options.now));
  return line.render(options);
}

console::Measurement TrailingSpinnerLine::measure(const console::RenderOptions& options) const {
  console::Spinner first(spinner_);
  const auto start = first.start().value_or(console::Spinner::Clock::time_point{});
  first.set_start(start);
  console::Text line = base_text_;
  line.append(" ");
  line.append(first.frame_text(start));
  return line.measure(options);
}

std::string format_elapsed_time(double elapsed_seconds) {
  if (std::isfinite(elapsed_seconds) && elapsed_seconds >= 60) {
    const double minutes = std::floor(elapsed_seconds / 60);
    const double seconds = std::fmod(elapsed_seconds, 60);
    return progress_detail::fixed(minutes, 0) + "m " + progress_detail::fixed(seconds, 1) + "s";
  }
  return progress_detail::_format_elapsed_suffix(elapsed_seconds);
}

std::string format_working_indicator(std::optional<double> started_at, std::optional<double> server_elapsed_time,
                                     std::optional<double> streaming_started_at) {
  if (!started_at && (!server_elapsed_time || !streaming_started_at)) return "Working...";
  std::string text = get_spinner_char() + " Working...";
  const auto elapsed = progress_detail::_resolve_elapsed_time(started_at, server_elapsed_time, streaming_started_at);
  if (!elapsed) return text;
  return text + " (" + progress_detail::_format_elapsed_suffix(*elapsed) + ")";
}

bool is_delegation_tool(std::string_view tool_name) {
  return tool_name.starts_with("delegate_to_") || tool_name.starts_with("delegate_") ||
         base::pytext::lower(tool_name).find("sub_agent") != std::string::npos;
}

std::string format_tool_title(std::string_view tool_name) {
  if (is_delegation_tool(tool_name)) {
    if (auto title = progress_detail::_delegation_tool_title(tool_name); title && !title->empty()) return *title;
  }
  std::string name = progress_detail::_strip_path_and_extension(tool_name);
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return base::pytext::title(name);
}

std::shared_ptr<console::Group> build_progress_footer(const ProgressFooterArgs& args) {
  if (!args.steps || !progress_detail::_has_running_steps(*args.steps)) return nullptr;
  const std::optional<double> streaming = args.state ? args.state->streaming_started_at : std::nullopt;
  console::Text text(format_working_indicator(args.started_at, args.server_elapsed_time, streaming), "dim");
  console::Spinner spinner("dots", {.style = console::Style::parse("dim")});
  auto group = std::make_shared<console::Group>();
  group->add(TrailingSpinnerLine(std::move(text), std::move(spinner)));
  return group;
}

}  // namespace rovid_uve
