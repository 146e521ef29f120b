// The streams a program talks through, and what is known of the terminal
// behind them: standard output for data, standard error for status and
// diagnostics, standard input for answers to prompts.
//
// Everything that prints or prompts takes an IOStreams (or a Console built
// on one) instead of reaching for the standard streams itself. The process
// has one (process_io(): the real standard streams unless a ScopedIO puts
// another in place), tests and front ends make their own, e.g. a StringIO
// over string buffers.
//
// Terminal facts are asked of the file descriptors behind the real streams
// when first needed and can be set instead (a test pretends a terminal of
// some width); streams without a descriptor are no terminals unless set so.
// Set the facts before sharing the object; reading them is thread-safe.
#pragma once

#include <array>
#include <iosfwd>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "console/color.hpp"

namespace console {

enum class Stream { in, out, err };

class IOStreams {
 public:
  // Streams the caller keeps alive as long as this object; none of them is
  // a terminal until set so.
  IOStreams(std::istream& in, std::ostream& out, std::ostream& err);
  IOStreams(const IOStreams&) = delete;
  IOStreams& operator=(const IOStreams&) = delete;
  virtual ~IOStreams() = default;

  // The process's standard input, output and error (file descriptors 0-2).
  static std::shared_ptr<IOStreams> system();

  std::istream& in() const { return *in_; }
  std::ostream& out() const { return *out_; }
  std::ostream& err() const { return *err_; }

  // Whether the stream is a terminal: as set, else asked of its descriptor.
  bool is_terminal(Stream stream) const;
  void set_terminal(Stream stream, bool terminal);

  // The width in cells for output to `stream`: as set, else the window
  // width of its terminal, else COLUMNS, else 80. The window is asked only
  // when the stream is a terminal, or when `as_terminal` says so (a console
  // told to treat its stream as a terminal, or not to).
  int terminal_width(Stream stream = Stream::out, std::optional<bool> as_terminal = std::nullopt) const;
  void set_terminal_width(int width);

  // The height in lines, found the same way: as set, else the window's
  // height, else LINES, else 25.
  int terminal_height(Stream stream = Stream::out, std::optional<bool> as_terminal = std::nullopt) const;
  void set_terminal_height(int height);

  // Colours switched off: as set, else whether NO_COLOR or ZID_NO_COLOR is
  // present in the environment (any value). Attributes such as bold stay.
  bool no_color() const;
  void set_no_color(bool off);

  // The colour system of the terminal behind `stream`: none when it is no
  // terminal (or `as_terminal` says so), else as set, else announced by
  // TERM and COLORTERM.
  ColorSystem color_system(Stream stream = Stream::out,
                           std::optional<bool> as_terminal = std::nullopt) const;
  void set_color_system(ColorSystem system);

  // Whether the user can be asked something: standard input and output are
  // terminals and prompting is not switched off.
  bool can_prompt() const;
  void set_never_prompt(bool never);

 private:
  static std::size_t index(Stream stream) { return static_cast<std::size_t>(stream); }

  std::istream* in_;
  std::ostream* out_;
  std::ostream* err_;
  std::array<int, 3> fds_{-1, -1, -1};
  std::array<std::optional<bool>, 3> terminal_;
  std::optional<int> width_;
  std::optional<int> height_;
  std::optional<bool> no_color_;
  std::optional<ColorSystem> color_system_;
  bool never_prompt_ = false;
};

namespace detail {
struct StringStreams {
  std::istringstream in_buffer;
  std::ostringstream out_buffer, err_buffer;
};
}  // namespace detail

// IOStreams over string buffers: reads `input`, keeps what is written.
class StringIO : private detail::StringStreams, public IOStreams {
 public:
  explicit StringIO(std::string input = {})
      : detail::StringStreams{std::istringstream(std::move(input)), {}, {}},
        IOStreams(in_buffer, out_buffer, err_buffer) {}

  std::string out_text() const { return out_buffer.str(); }
  std::string err_text() const { return err_buffer.str(); }
};

// The process's IOStreams: the real standard streams unless a ScopedIO is
// in force. Every printing path that is given none uses this one.
std::shared_ptr<IOStreams> process_io();

// Puts other IOStreams in place of the process's while it lives, and the
// previous ones back when it goes (also when a test throws).
class ScopedIO {
 public:
  explicit ScopedIO(std::shared_ptr<IOStreams> io);
  ~ScopedIO();
  ScopedIO(const ScopedIO&) = delete;
  ScopedIO& operator=(const ScopedIO&) = delete;

 private:
  std::shared_ptr<IOStreams> previous_;
};

// Whether NO_COLOR or ZID_NO_COLOR is present, whatever its value.
bool color_disabled_by_environment();

// The colour system a terminal announces through TERM and COLORTERM.
ColorSystem detect_color_system();

}  // namespace console
