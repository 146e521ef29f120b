#include "console/console.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <iostream>

#include "base/env.hpp"
#include "console/markup.hpp"
#include "console/rule.hpp"

namespace console {
namespace {

std::optional<int> positive_int(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  int value = 0;
  auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || p != text->data() + text->size() || value <= 0) return std::nullopt;
  return value;
}

// Drops control characters (escape sequences among them) from printed text,
// so that text from elsewhere cannot move the cursor or restyle the
// terminal; control segments are written as they are.
void append_printable(std::string& out, const std::string& text) {
  auto is_control = [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || byte == 0xC2;
  };
  if (std::none_of(text.begin(), text.end(), is_control)) {
    out += text;
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) continue;
    if (byte == 0xC2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next < 0xA0) {  // C1 controls
        ++i;
        continue;
      }
    }
    out += text[i];
  }
}

}  // namespace

bool color_disabled_by_environment() {
  return base::env::is_set("NO_COLOR") || base::env::is_set("ZID_NO_COLOR");
}

ColorSystem detect_color_system() {
  std::string colorterm = base::env::get_or("COLORTERM", "");
  if (colorterm == "truecolor" || colorterm == "24bit") return ColorSystem::truecolor;
  std::string term = base::env::get_or("TERM", "");
  if (term == "dumb" || term == "unknown") return ColorSystem::none;
  if (term.find("256color") != std::string::npos || term.ends_with("-kitty")) return ColorSystem::eight_bit;
  return ColorSystem::standard;
}

Console::Console(ConsoleOptions options)
    : width_(options.width), soft_wrap_(options.soft_wrap) {
  if (options.out) {
    out_ = options.out;
  } else if (options.to_stderr) {
    out_ = &std::cerr;
    fd_ = STDERR_FILENO;
  } else {
    out_ = &std::cout;
    fd_ = STDOUT_FILENO;
  }
  is_terminal_ = options.force_terminal.value_or(fd_ >= 0 && isatty(fd_) == 1);
  no_color_ = options.no_color.value_or(color_disabled_by_environment());
  if (options.color_system)
    color_system_ = *options.color_system;
  else
    color_system_ = is_terminal_ ? detect_color_system() : ColorSystem::none;
}

std::shared_ptr<Console> Console::capture(int width, ColorSystem colors, bool is_terminal) {
  auto console = std::make_shared<Console>(ConsoleOptions{
      .width = width, .force_terminal = is_terminal, .color_system = colors, .no_color = false});
  console->capturing_ = true;
  return console;
}

int Console::width() const {
  if (width_) return *width_;
  if (is_terminal_ && fd_ >= 0) {
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  }
  if (auto columns = positive_int(base::env::get("COLUMNS"))) return *columns;
  return 80;
}

RenderOptions Console::render_options() const {
  RenderOptions o;
  o.max_width = width();
  o.is_terminal = is_terminal_;
  o.color_system = color_system_;
  return o;
}

Lines Console::render_lines(const Renderable& renderable) const {
  return renderable.render(render_options());
}

std::string Console::encode(const Lines& lines) const {
  std::string out;
  // Styles repeat from line to line; remember the last one's codes.
  std::optional<Style> last_style;
  std::string last_sgr;
  std::string run;
  for (const auto& line : lines) {
    const Segment* pending = nullptr;
    auto flush = [&] {
      if (!pending) return;
      if (!last_style || !(*last_style == pending->style)) {
        last_style = pending->style;
        last_sgr = (no_color_ ? pending->style.without_color() : pending->style).sgr(color_system_);
      }
      if (last_sgr.empty()) {
        out += run;
      } else {
        out.append("\x1b[").append(last_sgr).append("m").append(run).append("\x1b[0m");
      }
      run.clear();
      pending = nullptr;
    };
    for (const auto& seg : line) {
      if (seg.control) {
        flush();
        out += seg.text;
        continue;
      }
      if (seg.text.empty()) continue;
      if (pending && !(pending->style == seg.style)) flush();
      if (!pending) pending = &seg;
      append_printable(run, seg.text);
    }
    flush();
    out += '\n';
  }
  return out;
}

void Console::write(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (capturing_) {
    buffer_ << text;
  } else {
    *out_ << text;
    out_->flush();
  }
}

void Console::print(const Renderable& renderable, const PrintOptions& options) {
  RenderOptions o = render_options();
  o.soft_wrap = options.soft_wrap.value_or(soft_wrap_) && dynamic_cast<const Text*>(&renderable);
  o.justify = options.justify;
  o.overflow = options.overflow;
  o.no_wrap = options.no_wrap;
  Lines lines = renderable.render(o);
  if (options.style)
    for (auto& line : lines) apply_style(line, *options.style);
  std::string text = encode(lines);
  if (options.end != "\n") {
    if (!text.empty()) text.pop_back();
    text += options.end;
  }
  write(text);
}

void Console::print(const Text& text, const PrintOptions& options) {
  print(static_cast<const Renderable&>(text), options);
}

void Console::print(std::string_view markup, const PrintOptions& options) {
  Text text = options.markup ? render_markup(markup) : Text(std::string(markup));
  print(text, options);
}

void Console::rule(std::string_view title, const Style& style) {
  RuleOptions o;
  o.style = style;
  if (title.empty())
    print(Rule(std::nullopt, o));
  else
    print(Rule(title, o));
}

void Console::line(int count) {
  for (int i = 0; i < count; ++i) write("\n");
}

void Console::write_control(std::string_view text) { write(text); }

void Console::begin_capture() {
  std::lock_guard lock(mutex_);
  capturing_ = true;
  buffer_.str({});
}

std::string Console::end_capture() {
  std::lock_guard lock(mutex_);
  capturing_ = false;
  std::string out = buffer_.str();
  buffer_.str({});
  return out;
}

std::string Console::captured() const {
  std::lock_guard lock(mutex_);
  return buffer_.str();
}

void Console::clear_captured() {
  std::lock_guard lock(mutex_);
  buffer_.str({});
}

}  // namespace console
