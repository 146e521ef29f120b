#include "console/style.hpp"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace console {
namespace {

struct AttributeName {
  std::string_view name;
  Attribute attribute;
  int sgr;
};

constexpr std::array<AttributeName, 15> kAttributeNames{{
    {"bold", kBold, 1},       {"b", kBold, 1},       {"dim", kDim, 2},
    {"d", kDim, 2},           {"italic", kItalic, 3}, {"i", kItalic, 3},
    {"underline", kUnderline, 4}, {"u", kUnderline, 4}, {"blink", kBlink, 5},
    {"reverse", kReverse, 7}, {"r", kReverse, 7},    {"conceal", kConceal, 8},
    {"strike", kStrike, 9},   {"s", kStrike, 9},     {"strikethrough", kStrike, 9},
}};

const AttributeName* find_attribute(std::string_view word) {
  for (const auto& a : kAttributeNames)
    if (a.name == word) return &a;
  return nullptr;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(std::move(word)), word.clear();
    } else {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string color_text(const Color& c) {
  switch (c.kind()) {
    case Color::Kind::default_color: return "default";
    case Color::Kind::standard:
    case Color::Kind::eight_bit: return "color(" + std::to_string(c.number()) + ")";
    case Color::Kind::truecolor: {
      static const char* hex = "0123456789abcdef";
      auto t = c.triplet();
      std::string s = "#";
      for (int v : {t.r, t.g, t.b}) s += hex[v >> 4], s += hex[v & 15];
      return s;
    }
  }
  return {};
}

}  // namespace

std::optional<bool> Style::attribute(Attribute a) const {
  if (!(set_mask_ & a)) return std::nullopt;
  return (values_ & a) != 0;
}

Style& Style::set(Attribute a, bool on) {
  set_mask_ |= a;
  if (on) values_ |= a; else values_ &= static_cast<std::uint16_t>(~a);
  return *this;
}

Style Style::parse(std::string_view text) {
  Style style;
  auto words = split_words(text);
  if (words.size() == 1 && words[0] == "none") return style;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "on") {
      if (i + 1 >= words.size())
        throw StyleSyntaxError("unable to parse " + std::string(text) + ": color expected after 'on'");
      auto bg = Color::parse(words[++i]);
      if (!bg)
        throw StyleSyntaxError("unable to parse " + std::string(text) + ": '" + words[i] +
                               "' is not a color");
      style.bg_ = bg;
    } else if (word == "not") {
      const AttributeName* a = i + 1 < words.size() ? find_attribute(words[i + 1]) : nullptr;
      if (!a)
        throw StyleSyntaxError("unable to parse " + std::string(text) +
                               ": style attribute expected after 'not'");
      style.set(a->attribute, false);
      ++i;
    } else if (const AttributeName* a = find_attribute(word)) {
      style.set(a->attribute, true);
    } else if (auto fg = Color::parse(word)) {
      style.fg_ = fg;
    } else {
      throw StyleSyntaxError("unable to parse " + std::string(text) + ": '" + word +
                             "' is not a style attribute or color");
    }
  }
  return style;
}

std::optional<Style> Style::try_parse(std::string_view text) {
  try {
    return parse(text);
  } catch (const StyleSyntaxError&) {
    return std::nullopt;
  }
}

Style Style::operator+(const Style& over) const {
  Style out = *this;
  if (over.fg_) out.fg_ = over.fg_;
  if (over.bg_) out.bg_ = over.bg_;
  out.values_ = static_cast<std::uint16_t>((values_ & ~over.set_mask_) | (over.values_ & over.set_mask_));
  out.set_mask_ |= over.set_mask_;
  return out;
}

Style Style::without_color() const {
  Style out = *this;
  out.fg_.reset();
  out.bg_.reset();
  return out;
}

std::string Style::sgr(ColorSystem system) const {
  if (system == ColorSystem::none) return {};
  std::string out;
  auto add = [&out](std::string_view part) {
    if (!out.empty()) out += ';';
    out += part;
  };
  static constexpr std::array<std::pair<Attribute, int>, 8> order{{
      {kBold, 1}, {kDim, 2}, {kItalic, 3}, {kUnderline, 4},
      {kBlink, 5}, {kReverse, 7}, {kConceal, 8}, {kStrike, 9}}};
  for (auto [a, code] : order)
    if ((set_mask_ & a) && (values_ & a)) add(std::to_string(code));
  if (fg_) add(fg_->downgrade(system).sgr(true));
  if (bg_) add(bg_->downgrade(system).sgr(false));
  return out;
}

std::string Style::to_string() const {
  std::string out;
  auto add = [&out](std::string_view part) {
    if (!out.empty()) out += ' ';
    out += part;
  };
  static constexpr std::array<std::pair<Attribute, std::string_view>, 8> order{{
      {kBold, "bold"}, {kDim, "dim"}, {kItalic, "italic"}, {kUnderline, "underline"},
      {kBlink, "blink"}, {kReverse, "reverse"}, {kConceal, "conceal"}, {kStrike, "strike"}}};
  for (auto [a, name] : order) {
    if (!(set_mask_ & a)) continue;
    add((values_ & a) ? std::string(name) : "not " + std::string(name));
  }
  if (fg_) add(color_text(*fg_));
  if (bg_) add("on " + color_text(*bg_));
  return out.empty() ? "none" : out;
}

}  // namespace console
