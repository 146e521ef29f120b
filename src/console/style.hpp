// Text styles: foreground and background colours plus attributes (bold, dim,
// italic, underline, blink, reverse, conceal, strike), parsed from style
// strings such as "bold #004987", "dim", "white on red", "not bold" or "none".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.hpp"
#include "console/color.hpp"

namespace console {

// A style string that cannot be parsed.
class StyleSyntaxError : public base::ValueError {
 public:
  using base::ValueError::ValueError;
  std::string_view type_name() const noexcept override { return "StyleSyntaxError"; }
};

enum Attribute : std::uint16_t {
  kBold = 1 << 0,
  kDim = 1 << 1,
  kItalic = 1 << 2,
  kUnderline = 1 << 3,
  kBlink = 1 << 4,
  kReverse = 1 << 5,
  kConceal = 1 << 6,
  kStrike = 1 << 7,
};

class Style {
 public:
  Style() = default;

  // Parses a style string; throws StyleSyntaxError naming the bad word.
  static Style parse(std::string_view text);
  // Like parse, but gives nothing instead of throwing.
  static std::optional<Style> try_parse(std::string_view text);

  static Style with_color(Color fg) { Style s; s.fg_ = fg; return s; }

  const std::optional<Color>& color() const { return fg_; }
  const std::optional<Color>& bgcolor() const { return bg_; }
  // Attribute is set on (true), set off (false) or left to the style below (nothing).
  std::optional<bool> attribute(Attribute a) const;
  bool bold() const { return attribute(kBold).value_or(false); }
  bool dim() const { return attribute(kDim).value_or(false); }
  bool reverse() const { return attribute(kReverse).value_or(false); }

  Style& set(Attribute a, bool on);
  Style& set_color(std::optional<Color> c) { fg_ = c; return *this; }
  Style& set_bgcolor(std::optional<Color> c) { bg_ = c; return *this; }

  // True when the style changes nothing.
  bool is_null() const { return !fg_ && !bg_ && set_mask_ == 0; }

  // This style with `over` laid on top: what `over` sets wins.
  Style operator+(const Style& over) const;
  Style& operator+=(const Style& over) { return *this = *this + over; }

  // The same style without colours (for consoles whose colour is switched off).
  Style without_color() const;

  // The SGR parameters ("1;38;2;0;73;135") for a terminal of `system`;
  // empty when nothing is to be set.
  std::string sgr(ColorSystem system) const;

  // A normalised style string, e.g. "bold #004987 on red".
  std::string to_string() const;

  friend bool operator==(const Style&, const Style&) = default;

 private:
  std::optional<Color> fg_, bg_;
  std::uint16_t set_mask_ = 0;  // attributes this style decides
  std::uint16_t values_ = 0;    // their values
};

}  // namespace console
