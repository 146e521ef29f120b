#include "rovid_uve/utils/general.hpp"

#include <array>
#include <cstdio>

#include "base/pyrepr.hpp"
#include "base/pytext.hpp"

namespace rovid_uve {
namespace {

constexpr std::size_t kBarWidth = 36;

std::string one_decimal(double value) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

}  // namespace

std::string format_file_size(double size_bytes) {
  static constexpr std::array<const char*, 4> kUnits{"B", "KB", "MB", "GB"};
  double value = size_bytes;
  for (const char* unit : kUnits) {
    if (value < 1024.0) return one_decimal(value) + " " + unit;
    value /= 1024.0;
  }
  return one_decimal(value) + " TB";
}

std::string format_datetime(const base::DateTime& dt) {
  return dt.strftime("%Y-%m-%d %H:%M:%S UTC");
}

std::string format_datetime(const std::optional<base::DateTime>& dt) {
  return dt ? format_datetime(*dt) : std::string("N/A");
}

std::string format_datetime(const base::Json& dt) {
  if (dt.is_null()) return "N/A";
  return base::py_str(dt);
}

std::vector<std::string> split_whitespace(std::string_view text) { return base::pytext::split(text); }

ProgressDisplay::ProgressDisplay(const ProgressBarOptions& options,
                                 std::optional<std::size_t> length)
    : io_(options.io ? options.io : console::process_io()),
      out_(io_->out()),
      label_(options.description),
      terminal_(io_->is_terminal(console::Stream::out)),
      length_(length) {
  if (terminal_) {
    render();
  } else {
    out_ << label_ << '\n' << std::flush;
  }
}

void ProgressDisplay::advance() {
  if (closed_) return;
  ++pos_;
  if (terminal_) render();
}

void ProgressDisplay::render() {
  std::string line = label_ + "  [";
  if (length_ && *length_ > 0) {
    const std::size_t filled = std::min(kBarWidth, pos_ * kBarWidth / *length_);
    line.append(filled, '#');
    line.append(kBarWidth - filled, ' ');
    char pct[16];
    std::snprintf(pct, sizeof pct, "]  %3zu%%", std::min<std::size_t>(100, pos_ * 100 / *length_));
    line += pct;
  } else if (length_) {
    line.append(kBarWidth, '#');
    line += "]  100%";
  } else {
    // Unknown length: a moving block and the item count.
    const std::size_t at = pos_ % kBarWidth;
    line.append(at, ' ');
    line += '#';
    line.append(kBarWidth - at - 1, ' ');
    line += "]  " + std::to_string(pos_);
  }
  if (line == last_line_) return;
  last_line_ = line;
  out_ << '\r' << line << std::flush;
}

void ProgressDisplay::close() {
  if (closed_) return;
  closed_ = true;
  if (terminal_) out_ << '\n' << std::flush;
}

}  // namespace rovid_uve
