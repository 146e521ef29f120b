#include "console/io.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <iostream>
#include <mutex>
#include <utility>

#include "base/env.hpp"

namespace console {
namespace {

std::optional<int> positive_int(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  int value = 0;
  auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || p != text->data() + text->size() || value <= 0) return std::nullopt;
  return value;
}

std::mutex& process_io_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<IOStreams>& process_io_slot() {
  static std::shared_ptr<IOStreams> io = IOStreams::system();
  return io;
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

IOStreams::IOStreams(std::istream& in, std::ostream& out, std::ostream& err)
    : in_(&in), out_(&out), err_(&err) {}

std::shared_ptr<IOStreams> IOStreams::system() {
  auto io = std::make_shared<IOStreams>(std::cin, std::cout, std::cerr);
  io->fds_ = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  return io;
}

bool IOStreams::is_terminal(Stream stream) const {
  if (const auto& set = terminal_[index(stream)]) return *set;
  int fd = fds_[index(stream)];
  return fd >= 0 && isatty(fd) == 1;
}

void IOStreams::set_terminal(Stream stream, bool terminal) { terminal_[index(stream)] = terminal; }

int IOStreams::terminal_width(Stream stream, std::optional<bool> as_terminal) const {
  if (width_) return *width_;
  int fd = fds_[index(stream)];
  if (fd >= 0 && as_terminal.value_or(is_terminal(stream))) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  }
  if (auto columns = positive_int(base::env::get("COLUMNS"))) return *columns;
  return 80;
}

void IOStreams::set_terminal_width(int width) { width_ = width; }

int IOStreams::terminal_height(Stream stream, std::optional<bool> as_terminal) const {
  if (height_) return *height_;
  int fd = fds_[index(stream)];
  if (fd >= 0 && as_terminal.value_or(is_terminal(stream))) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  }
  if (auto lines = positive_int(base::env::get("LINES"))) return *lines;
  return 25;
}

void IOStreams::set_terminal_height(int height) { height_ = height; }

bool IOStreams::no_color() const { return no_color_.value_or(color_disabled_by_environment()); }

void IOStreams::set_no_color(bool off) { no_color_ = off; }

ColorSystem IOStreams::color_system(Stream stream, std::optional<bool> as_terminal) const {
  if (!as_terminal.value_or(is_terminal(stream))) return ColorSystem::none;
  return color_system_ ? *color_system_ : detect_color_system();
}

void IOStreams::set_color_system(ColorSystem system) { color_system_ = system; }

bool IOStreams::can_prompt() const {
  return !never_prompt_ && is_terminal(Stream::in) && is_terminal(Stream::out);
}

void IOStreams::set_never_prompt(bool never) { never_prompt_ = never; }

std::shared_ptr<IOStreams> process_io() {
  std::lock_guard lock(process_io_mutex());
  return process_io_slot();
}

ScopedIO::ScopedIO(std::shared_ptr<IOStreams> io) {
  std::lock_guard lock(process_io_mutex());
  previous_ = std::exchange(process_io_slot(), std::move(io));
}

ScopedIO::~ScopedIO() {
  std::lock_guard lock(process_io_mutex());
  process_io_slot() = std::move(previous_);
}

}  // namespace console
