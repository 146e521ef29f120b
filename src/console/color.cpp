#include "console/color.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <unordered_map>
#include <vector>

namespace console {
namespace {

// The 16 standard colours as a common terminal shows them.
constexpr std::array<Rgb, 16> kStandardPalette{{
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
    {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
    {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
}};

constexpr std::array<std::string_view, 8> kStandardNames{
    "black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};

// Names of the 256-colour palette above the first 16 (the usual xterm names;
// where a name occurs twice the first number is used).
constexpr std::array<std::string_view, 216> kCubeNames{
    "grey0", "navy_blue", "dark_blue", "blue3", "blue3", "blue1", "dark_green",
    "deep_sky_blue4", "deep_sky_blue4", "deep_sky_blue4", "dodger_blue3", "dodger_blue2",
    "green4", "spring_green4", "turquoise4", "deep_sky_blue3", "deep_sky_blue3",
    "dodger_blue1", "green3", "spring_green3", "dark_cyan", "light_sea_green",
    "deep_sky_blue2", "deep_sky_blue1", "green3", "spring_green3", "spring_green2",
    "cyan3", "dark_turquoise", "turquoise2", "green1", "spring_green2", "spring_green1",
    "medium_spring_green", "cyan2", "cyan1", "dark_red", "deep_pink4", "purple4",
    "purple4", "purple3", "blue_violet", "orange4", "grey37", "medium_purple4",
    "slate_blue3", "slate_blue3", "royal_blue1", "chartreuse4", "dark_sea_green4",
    "pale_turquoise4", "steel_blue", "steel_blue3", "cornflower_blue", "chartreuse3",
    "dark_sea_green4", "cadet_blue", "cadet_blue", "sky_blue3", "steel_blue1",
    "chartreuse3", "pale_green3", "sea_green3", "aquamarine3", "medium_turquoise",
    "steel_blue1", "chartreuse2", "sea_green2", "sea_green1", "sea_green1",
    "aquamarine1", "dark_slate_gray2", "dark_red", "deep_pink4", "dark_magenta",
    "dark_magenta", "dark_violet", "purple", "orange4", "light_pink4", "plum4",
    "medium_purple3", "medium_purple3", "slate_blue1", "yellow4", "wheat4", "grey53",
    "light_slate_grey", "medium_purple", "light_slate_blue", "yellow4",
    "dark_olive_green3", "dark_sea_green", "light_sky_blue3", "light_sky_blue3",
    "sky_blue2", "chartreuse2", "dark_olive_green3", "pale_green3", "dark_sea_green3",
    "dark_slate_gray3", "sky_blue1", "chartreuse1", "light_green", "light_green",
    "pale_green1", "aquamarine1", "dark_slate_gray1", "red3", "deep_pink4",
    "medium_violet_red", "magenta3", "dark_violet", "purple", "dark_orange3",
    "indian_red", "hot_pink3", "medium_orchid3", "medium_orchid", "medium_purple2",
    "dark_goldenrod", "light_salmon3", "rosy_brown", "grey63", "medium_purple2",
    "medium_purple1", "gold3", "dark_khaki", "navajo_white3", "grey69",
    "light_steel_blue3", "light_steel_blue", "yellow3", "dark_olive_green3",
    "dark_sea_green3", "dark_sea_green2", "light_cyan3", "light_sky_blue1",
    "green_yellow", "dark_olive_green2", "pale_green1", "dark_sea_green2",
    "dark_sea_green1", "pale_turquoise1", "red3", "deep_pink3", "deep_pink3",
    "magenta3", "magenta3", "magenta2", "dark_orange3", "indian_red", "hot_pink3",
    "hot_pink2", "orchid", "medium_orchid1", "orange3", "light_salmon3", "light_pink3",
    "pink3", "plum3", "violet", "gold3", "light_goldenrod3", "tan", "misty_rose3",
    "thistle3", "plum2", "yellow3", "khaki3", "light_goldenrod2", "light_yellow3",
    "grey84", "light_steel_blue1", "yellow2", "dark_olive_green1", "dark_olive_green1",
    "dark_sea_green1", "honeydew2", "light_cyan1", "red1", "deep_pink2", "deep_pink1",
    "deep_pink1", "magenta2", "magenta1", "orange_red1", "indian_red1", "indian_red1",
    "hot_pink", "hot_pink", "medium_orchid1", "dark_orange", "salmon1", "light_coral",
    "pale_violet_red1", "orchid2", "orchid1", "orange1", "sandy_brown", "light_salmon1",
    "light_pink1", "pink1", "plum1", "gold1", "light_goldenrod2", "light_goldenrod2",
    "navajo_white1", "misty_rose1", "thistle1", "yellow1", "light_goldenrod1", "khaki1",
    "wheat1", "cornsilk1", "grey100"};

constexpr std::array<int, 24> kGreyRampNames{3,  7,  11, 15, 19, 23, 27, 30, 35, 39, 42, 46,
                                             50, 54, 58, 62, 66, 70, 74, 78, 82, 85, 89, 93};

const std::unordered_map<std::string, Color>& names() {
  static const auto table = [] {
    std::unordered_map<std::string, Color> t;
    for (int i = 0; i < 8; ++i) {
      t.emplace(std::string(kStandardNames[i]), Color::standard(i));
      t.emplace("bright_" + std::string(kStandardNames[i]), Color::standard(i + 8));
    }
    for (int i = 0; i < 216; ++i) t.emplace(std::string(kCubeNames[i]), Color::eight_bit(16 + i));
    for (int i = 0; i < 24; ++i)
      t.emplace("grey" + std::to_string(kGreyRampNames[i]), Color::eight_bit(232 + i));
    // Every "grey" name also answers to "gray".
    std::vector<std::pair<std::string, Color>> aliases;
    for (const auto& [name, color] : t) {
      if (auto at = name.find("grey"); at != std::string::npos) {
        std::string alias = name;
        alias.replace(at, 4, "gray");
        aliases.emplace_back(alias, color);
      }
    }
    for (auto& [name, color] : aliases) t.emplace(name, color);
    return t;
  }();
  return table;
}

Rgb eight_bit_rgb(int n) {
  if (n < 16) return kStandardPalette[n];
  if (n >= 232) {
    auto v = static_cast<std::uint8_t>(8 + (n - 232) * 10);
    return {v, v, v};
  }
  constexpr std::array<std::uint8_t, 6> levels{0, 95, 135, 175, 215, 255};
  int i = n - 16;
  return {levels[i / 36], levels[(i / 6) % 6], levels[i % 6]};
}

int distance(Rgb a, Rgb b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

int nearest_standard(Rgb c) {
  int best = 0, best_d = INT_MAX;
  for (int i = 0; i < 16; ++i) {
    int d = distance(c, kStandardPalette[i]);
    if (d < best_d) best = i, best_d = d;
  }
  return best;
}

int nearest_eight_bit(Rgb c) {
  // Nearest cube entry and nearest grey; whichever lies closer wins.
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  int cube = 16 + 36 * level(c.r) + 6 * level(c.g) + level(c.b);
  int avg = (c.r + c.g + c.b) / 3;
  int grey = avg > 238 ? 255 : 232 + std::max(0, (avg - 3) / 10);
  return distance(c, eight_bit_rgb(grey)) < distance(c, eight_bit_rgb(cube)) ? grey : cube;
}

bool parse_int(std::string_view s, int& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string_view color_system_name(ColorSystem system) {
  switch (system) {
    case ColorSystem::none: return "none";
    case ColorSystem::standard: return "standard";
    case ColorSystem::eight_bit: return "256";
    case ColorSystem::truecolor: return "truecolor";
  }
  return "none";
}

std::optional<Color> Color::parse(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s == "default") return Color::default_color();
  if (s.size() == 7 && s[0] == '#') {
    int v[6];
    for (int i = 0; i < 6; ++i)
      if ((v[i] = hex_digit(s[i + 1])) < 0) return std::nullopt;
    return Color::rgb(static_cast<std::uint8_t>(v[0] * 16 + v[1]),
                      static_cast<std::uint8_t>(v[2] * 16 + v[3]),
                      static_cast<std::uint8_t>(v[4] * 16 + v[5]));
  }
  if (s.starts_with("color(") && s.ends_with(")")) {
    int n;
    if (!parse_int(std::string_view(s).substr(6, s.size() - 7), n) || n < 0 || n > 255)
      return std::nullopt;
    return n < 16 ? Color::standard(n) : Color::eight_bit(n);
  }
  if (s.starts_with("rgb(") && s.ends_with(")")) {
    std::string_view body = std::string_view(s).substr(4, s.size() - 5);
    int parts[3];
    for (int i = 0; i < 3; ++i) {
      auto comma = body.find(',');
      if ((i < 2) != (comma != std::string_view::npos)) return std::nullopt;
      if (!parse_int(body.substr(0, comma), parts[i]) || parts[i] < 0 || parts[i] > 255)
        return std::nullopt;
      body = i < 2 ? body.substr(comma + 1) : std::string_view();
    }
    return Color::rgb(static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]),
                      static_cast<std::uint8_t>(parts[2]));
  }
  const auto& table = names();
  if (auto it = table.find(s); it != table.end()) return it->second;
  return std::nullopt;
}

Rgb Color::triplet() const {
  switch (kind_) {
    case Kind::truecolor: return rgb_;
    case Kind::standard:
    case Kind::eight_bit: return eight_bit_rgb(number_);
    case Kind::default_color: break;
  }
  return {};
}

Color Color::downgrade(ColorSystem system) const {
  if (kind_ == Kind::default_color || system == ColorSystem::truecolor) return *this;
  if (system == ColorSystem::eight_bit) {
    if (kind_ == Kind::truecolor) return Color::eight_bit(nearest_eight_bit(rgb_));
    return *this;
  }
  if (system == ColorSystem::standard) {
    if (kind_ == Kind::standard) return *this;
    return Color::standard(nearest_standard(triplet()));
  }
  return Color::default_color();
}

std::string Color::sgr(bool foreground) const {
  switch (kind_) {
    case Kind::default_color: return foreground ? "39" : "49";
    case Kind::standard:
      if (number_ < 8) return std::to_string((foreground ? 30 : 40) + number_);
      return std::to_string((foreground ? 90 : 100) + number_ - 8);
    case Kind::eight_bit: return std::string(foreground ? "38;5;" : "48;5;") + std::to_string(number_);
    case Kind::truecolor:
      return std::string(foreground ? "38;2;" : "48;2;") + std::to_string(rgb_.r) + ";" +
             std::to_string(rgb_.g) + ";" + std::to_string(rgb_.b);
  }
  return {};
}

}  // namespace console
