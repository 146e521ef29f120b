// The console: where renderables are printed.
//
// It writes to the output (or error) stream of an IOStreams, the process's
// unless given, and takes the terminal facts from it: its width (the
// terminal's, else COLUMNS, else 80), whether it writes to a terminal, and
// the colour system to use (none, standard 16, 256 or truecolor; detected
// from the terminal unless given). NO_COLOR or ZID_NO_COLOR present in the
// environment, with any value, turns colour off unless the caller decides.
// A capture console renders into a buffer, as plain or styled text, for
// tests and for views that keep what they print.
#pragma once

#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "console/io.hpp"
#include "console/renderable.hpp"
#include "console/text.hpp"

namespace console {

struct ConsoleOptions {
  std::optional<int> width;
  std::optional<bool> force_terminal;      // unset: ask the output
  std::optional<ColorSystem> color_system; // unset: detect
  std::optional<bool> no_color;            // unset: NO_COLOR / ZID_NO_COLOR present
  bool soft_wrap = false;                  // printed text is not wrapped at the width
  bool to_stderr = false;                  // the error stream instead of the output stream
  std::shared_ptr<IOStreams> io;           // unset: the process's (process_io())
  std::ostream* out = nullptr;             // another stream (never a terminal)
};

struct PrintOptions {
  std::optional<Style> style;          // under what is printed
  bool markup = true;                  // strings are markup
  std::optional<bool> soft_wrap;
  std::optional<Justify> justify;
  std::optional<Overflow> overflow;
  bool no_wrap = false;
  std::string end = "\n";
};

class Live;

class Console {
 public:
  explicit Console(ConsoleOptions options = {});
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // A console that renders into its own buffer (see captured()).
  static std::shared_ptr<Console> capture(int width = 80, ColorSystem colors = ColorSystem::none,
                                          bool is_terminal = false);

  int width() const;
  // The terminal's height in lines (LINES, else 25, when unknown).
  int height() const;
  const std::shared_ptr<IOStreams>& io() const { return io_; }
  bool is_terminal() const { return is_terminal_; }
  ColorSystem color_system() const { return color_system_; }
  bool no_color() const { return no_color_; }
  bool soft_wrap() const { return soft_wrap_; }

  // Options for rendering at the console's width.
  RenderOptions render_options() const;

  void print(const Renderable& renderable, const PrintOptions& options = {});
  void print(const Text& text, const PrintOptions& options = {});
  void print(std::string_view markup, const PrintOptions& options = {});
  void print(const char* markup, const PrintOptions& options = {}) { print(std::string_view(markup), options); }
  void print(const std::string& markup, const PrintOptions& options = {}) { print(std::string_view(markup), options); }
  // A horizontal rule across the width with an optional title (markup),
  // in bright green unless a style is given.
  void rule(std::string_view title = {}, std::optional<Style> style = std::nullopt);
  // Empty lines.
  void line(int count = 1);
  // Raw output (escape sequences and the like), written as it is even
  // while a live region is shown.
  void write_control(std::string_view text);
  // Clears the screen and, with `home`, puts the cursor at its top left.
  // Does nothing unless the console writes to a terminal that is not dumb
  // (TERM "dumb" or "unknown").
  void clear(bool home = true);

  // What a renderable draws at the console's width.
  Lines render_lines(const Renderable& renderable) const;
  // Lines as this console writes them: styles as escape codes for its colour
  // system, a line feed after each line.
  std::string encode(const Lines& lines) const;

  // While capturing, output goes to a buffer instead of the stream.
  void begin_capture();
  std::string end_capture();
  // Everything a capture console (or an open capture) has received so far.
  std::string captured() const;
  void clear_captured();

 private:
  friend class Live;
  // Writes printed output: above the live region while there is one.
  void write(std::string_view text);
  // Writes as it is; the caller holds mutex_.
  void write_locked(std::string_view text);

  // The one lock of the console: writers, and the live region's refresh
  // thread, hold it while they write.
  mutable std::mutex mutex_;
  Live* live_ = nullptr;  // the live region shown, if any (under mutex_)
  std::shared_ptr<IOStreams> io_;
  Stream stream_ = Stream::out;
  std::ostream* out_;
  std::optional<int> width_;
  bool is_terminal_ = false;
  ColorSystem color_system_ = ColorSystem::none;
  bool no_color_ = false;
  bool soft_wrap_ = false;
  bool capturing_ = false;
  std::ostringstream buffer_;
};

}  // namespace console
