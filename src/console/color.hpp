// Colours of the console layer: the terminal's default colour, the 16
// standard and bright colours, the 256-colour palette and 24-bit colours,
// with parsing of colour names and down-sampling to what a terminal shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// What a terminal can show, from least to most.
enum class ColorSystem { none = 0, standard = 1, eight_bit = 2, truecolor = 3 };

std::string_view color_system_name(ColorSystem system);

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class Color {
 public:
  enum class Kind { default_color, standard, eight_bit, truecolor };

  Color() = default;
  static Color default_color() { return Color(); }
  static Color standard(int number) { return Color(Kind::standard, number, {}); }
  static Color eight_bit(int number) { return Color(Kind::eight_bit, number, {}); }
  static Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Color(Kind::truecolor, 0, Rgb{r, g, b});
  }

  // Parses "red", "bright_cyan", "grey42", "color(208)", "#004987",
  // "rgb(0,73,135)" or "default". Letter case does not matter.
  // Returns nothing for a text that names no colour.
  static std::optional<Color> parse(std::string_view text);

  Kind kind() const { return kind_; }
  int number() const { return number_; }
  Rgb triplet() const;  // the colour's RGB value (standard colours: a fixed palette)

  // The nearest colour that `system` can show (the colour itself when it can).
  Color downgrade(ColorSystem system) const;

  // SGR parameters selecting this colour as foreground or background,
  // e.g. "31", "38;5;242", "48;2;0;73;135"; "39"/"49" for the default.
  std::string sgr(bool foreground) const;

  friend bool operator==(const Color&, const Color&) = default;

 private:
  Color(Kind kind, int number, Rgb rgb) : kind_(kind), number_(number), rgb_(rgb) {}
  Kind kind_ = Kind::default_color;
  int number_ = 0;
  Rgb rgb_{};
};

}  // namespace console
