#include "support/virtual_screen.hpp"

#include <vterm.h>

#include <algorithm>
#include <stdexcept>

#include "base/utf8.hpp"

namespace zid_test {
namespace {

std::optional<ScreenColor> color_of(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return std::nullopt;
  ScreenColor out;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    out.indexed = true;
    out.index = c.indexed.idx;
  } else {
    out.r = c.rgb.red;
    out.g = c.rgb.green;
    out.b = c.rgb.blue;
  }
  return out;
}

std::string sgr_of(const ScreenCell& c) {
  std::string codes;
  auto add = [&](const std::string& code) {
    if (!codes.empty()) codes += ';';
    codes += code;
  };
  if (c.bold) add("1");
  if (c.italic) add("3");
  if (c.underline) add("4");
  if (c.blink) add("5");
  if (c.reverse) add("7");
  if (c.strike) add("9");
  for (int layer = 0; layer < 2; ++layer) {
    const auto& color = layer == 0 ? c.fg : c.bg;
    if (!color) continue;
    std::string base = layer == 0 ? "38" : "48";
    if (color->indexed)
      add(base + ";5;" + std::to_string(color->index));
    else
      add(base + ";2;" + std::to_string(color->r) + ";" + std::to_string(color->g) + ";" +
          std::to_string(color->b));
  }
  return codes;
}

}  // namespace

struct VirtualScreenCallbacks {
  static int damage(VTermRect rect, void* user) {
    auto* self = static_cast<VirtualScreen*>(user);
    for (int r = rect.start_row; r < rect.end_row; ++r) self->damaged_.insert(r);
    return 1;
  }
  static int moverect(VTermRect dest, VTermRect, void* user) { return damage(dest, user); }
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VirtualScreen*>(user)->cursor_visible_ = val->boolean;
    return 1;
  }
  static int sb_pushline(int cols, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<VirtualScreen*>(user);
    ScreenRow row;
    for (int i = 0; i < cols; ++i) row.push_back(self->convert(&cells[i]));
    self->scrollback_.push_back(std::move(row));
    return 1;
  }
};

VirtualScreen::VirtualScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  if (!vt_) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = {
      VirtualScreenCallbacks::damage, VirtualScreenCallbacks::moverect, nullptr,
      VirtualScreenCallbacks::settermprop, nullptr, nullptr, VirtualScreenCallbacks::sb_pushline,
      nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL);
  vterm_screen_reset(screen_, 1);
  damaged_.clear();
}

VirtualScreen::~VirtualScreen() { vterm_free(vt_); }

void VirtualScreen::feed(std::string_view bytes) {
  std::string translated;
  translated.reserve(bytes.size());
  for (char c : bytes) {
    if (c == '\n') translated += '\r';
    translated += c;
  }
  // In pieces: libvterm fails on a single write of some megabytes (a long
  // run's output), and takes a sequence split between writes.
  constexpr std::size_t kPiece = 16384;
  for (std::size_t at = 0; at < translated.size(); at += kPiece) {
    vterm_input_write(vt_, translated.data() + at, std::min(kPiece, translated.size() - at));
  }
  vterm_screen_flush_damage(screen_);
}

ScreenCell VirtualScreen::convert(const void* raw) const {
  const auto& c = *static_cast<const VTermScreenCell*>(raw);
  ScreenCell out;
  // The right half of a wide character holds the marker (uint32_t)-1.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] && c.chars[i] != static_cast<std::uint32_t>(-1); ++i)
    base::utf8::append(out.text, static_cast<char32_t>(c.chars[i]));
  out.width = c.width;
  out.bold = c.attrs.bold;
  out.italic = c.attrs.italic;
  out.underline = c.attrs.underline != 0;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  out.strike = c.attrs.strike;
  out.fg = color_of(c.fg, true);
  out.bg = color_of(c.bg, false);
  return out;
}

ScreenCell VirtualScreen::cell(int row, int col) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
  return convert(&c);
}

ScreenRow VirtualScreen::row(int r) const {
  ScreenRow out;
  for (int c = 0; c < cols_; ++c) out.push_back(cell(r, c));
  return out;
}

std::string VirtualScreen::row_string(const ScreenRow& row, bool styled) {
  // Drop trailing cells that show nothing.
  std::size_t end = row.size();
  while (end > 0) {
    const ScreenCell& c = row[end - 1];
    bool blank = c.text.empty() || c.text == " ";
    bool painted = c.bg.has_value() || c.reverse || c.underline || c.strike;
    if (!blank || (styled && painted)) break;
    --end;
  }
  std::string out;
  std::size_t i = 0;
  while (i < end) {
    std::size_t j = i;
    std::string run;
    while (j < end && (!styled || row[j].same_style(row[i]))) {
      // The right half of a wide character holds nothing.
      if (!(row[j].text.empty() && j > 0 && row[j - 1].width == 2))
        run += row[j].text.empty() ? " " : row[j].text;
      ++j;
    }
    std::string codes = styled ? sgr_of(row[i]) : "";
    if (codes.empty())
      out += run;
    else
      out += "\x1b[" + codes + "m" + run + "\x1b[0m";
    i = j;
  }
  return out;
}

std::string VirtualScreen::row_text(int r) const { return row_string(row(r), false); }

std::string VirtualScreen::contents(bool styled) const {
  std::vector<std::string> lines;
  for (const auto& r : scrollback_) lines.push_back(row_string(r, styled));
  for (int r = 0; r < rows_; ++r) lines.push_back(row_string(row(r), styled));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

VirtualScreen::Cursor VirtualScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row, pos.col, cursor_visible_};
}

std::set<int> VirtualScreen::take_damaged_rows() {
  std::set<int> out;
  out.swap(damaged_);
  return out;
}

}  // namespace zid_test
