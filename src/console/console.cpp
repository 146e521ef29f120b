#include "console/console.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/env.hpp"
#include "console/live.hpp"
#include "console/markup.hpp"
#include "console/rule.hpp"

namespace console {
namespace {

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

Console::Console(ConsoleOptions options)
    : io_(options.io ? std::move(options.io) : process_io()),
      stream_(options.to_stderr ? Stream::err : Stream::out),
      width_(options.width),
      soft_wrap_(options.soft_wrap) {
  if (options.out) {
    // A stream of its own: no descriptor behind it, so never a terminal.
    io_ = std::make_shared<IOStreams>(io_->in(), *options.out, *options.out);
  }
  out_ = stream_ == Stream::err ? &io_->err() : &io_->out();
  is_terminal_ = options.force_terminal.value_or(io_->is_terminal(stream_));
  no_color_ = options.no_color.value_or(io_->no_color());
  color_system_ = options.color_system.value_or(io_->color_system(stream_, is_terminal_));
}

std::shared_ptr<Console> Console::capture(int width, ColorSystem colors, bool is_terminal) {
  auto console = std::make_shared<Console>(ConsoleOptions{
      .width = width, .force_terminal = is_terminal, .color_system = colors, .no_color = false});
  console->capturing_ = true;
  return console;
}

int Console::width() const {
  if (width_) return *width_;
  return io_->terminal_width(stream_, is_terminal_);
}

int Console::height() const { return io_->terminal_height(stream_, is_terminal_); }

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
  if (live_)
    live_->print_above_locked(text);
  else
    write_locked(text);
}

void Console::write_locked(std::string_view text) {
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

void Console::rule(std::string_view title, std::optional<Style> style) {
  RuleOptions o;
  if (style) o.style = *style;
  if (title.empty())
    print(Rule(std::nullopt, o));
  else
    print(Rule(title, o));
}

void Console::line(int count) {
  for (int i = 0; i < count; ++i) write("\n");
}

void Console::write_control(std::string_view text) {
  std::lock_guard lock(mutex_);
  write_locked(text);
}

void Console::clear(bool home) {
  if (!is_terminal_) return;
  const std::string term = base::ascii::lower(base::env::get_or("TERM", ""));
  if (term == "dumb" || term == "unknown") return;
  write_control(home ? "\x1b[2J\x1b[H" : "\x1b[2J");
}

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
