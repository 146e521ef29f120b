// A virtual terminal screen for tests, over libvterm: feed it the bytes a
// program writes and read back the cells (characters and styles), the
// lines scrolled off the top, the cursor, and which rows were touched.
//
//   zid_test::VirtualScreen screen(10, 40);
//   screen.feed(io.out_text());
//   EXPECT_EQ(screen.row_text(0), "hello");
//
// Line feeds are fed as a terminal receives them through a tty, which
// turns each into a carriage return and a line feed.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace zid_test {

struct ScreenColor {
  bool indexed = false;  // a palette colour (index), else 24-bit
  int index = 0;
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const ScreenColor&, const ScreenColor&) = default;
};

struct ScreenCell {
  std::string text;  // the character (UTF-8); empty for the right half of a wide one
  int width = 1;
  bool bold = false, italic = false, underline = false, blink = false, reverse = false,
       strike = false;
  std::optional<ScreenColor> fg, bg;  // nothing: the terminal's default
  // Whether two cells look alike (apart from the character).
  bool same_style(const ScreenCell& o) const {
    return bold == o.bold && italic == o.italic && underline == o.underline && blink == o.blink &&
           reverse == o.reverse && strike == o.strike && fg == o.fg && bg == o.bg;
  }
};

using ScreenRow = std::vector<ScreenCell>;

class VirtualScreen {
 public:
  VirtualScreen(int rows, int cols);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  void feed(std::string_view bytes);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  ScreenCell cell(int row, int col) const;
  ScreenRow row(int row) const;
  // The characters of a row, trailing blanks dropped.
  std::string row_text(int row) const;

  // Rows that scrolled off the top, oldest first.
  const std::vector<ScreenRow>& scrollback() const { return scrollback_; }

  // The scrolled-off rows and then the screen's rows, one text line each,
  // trailing blanks dropped, and trailing empty rows dropped. `styled`
  // writes each row's styles as SGR codes (palette colours as 38;5;n,
  // others as 38;2;r;g;b), each run closed with a reset.
  std::string contents(bool styled = false) const;

  struct Cursor {
    int row = 0, col = 0;
    bool visible = true;
  };
  Cursor cursor() const;

  // The rows touched (written or erased) since the last call, then forgets them.
  std::set<int> take_damaged_rows();

 private:
  ScreenCell convert(const void* vterm_cell) const;
  static std::string row_string(const ScreenRow& row, bool styled);

  friend struct VirtualScreenCallbacks;
  int rows_, cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  std::vector<ScreenRow> scrollback_;
  std::set<int> damaged_;
  bool cursor_visible_ = true;
};

}  // namespace zid_test
