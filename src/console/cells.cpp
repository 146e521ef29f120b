#include "console/cells.hpp"

#include <unicode/uchar.h>

#include "base/utf8.hpp"

namespace console {
namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kVariationSelector16 = 0xFE0F;

bool is_zero_width(char32_t cp) {
  if (cp == 0) return true;
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return true;  // control characters
  if (cp == kZeroWidthJoiner || cp == 0x200B || cp == 0x200C || cp == 0x2060 || cp == 0xFEFF)
    return true;
  if ((cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF)) return true;
  if (cp >= 0x1F3FB && cp <= 0x1F3FF) return true;  // skin tone modifiers join the emoji
  auto category = u_charType(static_cast<UChar32>(cp));
  return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
         category == U_FORMAT_CHAR;
}

}  // namespace

int char_width(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return 1;
  if (is_zero_width(cp)) return 0;
  auto c = static_cast<UChar32>(cp);
  auto east_asian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  if (east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH) return 2;
  if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) return 2;
  return 1;
}

std::vector<Cluster> clusters(std::string_view text) {
  std::vector<Cluster> out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Printable ASCII followed by ASCII (or the end) is a cluster of its own.
    auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F &&
        (pos + 1 == text.size() || static_cast<unsigned char>(text[pos + 1]) < 0x80)) {
      out.push_back({pos, pos + 1, 1});
      ++pos;
      continue;
    }
    Cluster cluster{pos, pos, 0};
    char32_t base = base::utf8::decode(text, pos);
    cluster.width = char_width(base);
    bool emoji_base = u_hasBinaryProperty(static_cast<UChar32>(base), UCHAR_EMOJI);
    // Attach what draws on top of the base, and whatever a joiner pulls in.
    while (pos < text.size()) {
      std::size_t next = pos;
      char32_t cp = base::utf8::decode(text, next);
      if (cp == kZeroWidthJoiner) {
        pos = next;
        if (pos < text.size()) base::utf8::decode(text, pos);
        continue;
      }
      if (!is_zero_width(cp) || cp < 0x20) break;
      if (cp == kVariationSelector16 && emoji_base && cluster.width == 1) cluster.width = 2;
      pos = next;
    }
    cluster.end = pos;
    out.push_back(cluster);
  }
  return out;
}

int cell_len(std::string_view text) {
  bool ascii = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      ascii = false;
      break;
    }
  if (ascii) return static_cast<int>(text.size());
  int total = 0;
  for (const auto& c : clusters(text)) total += c.width;
  return total;
}

std::size_t prefix_fitting(std::string_view text, int width) {
  std::size_t end = 0;
  int used = 0;
  for (const auto& c : clusters(text)) {
    if (used + c.width > width) break;
    used += c.width;
    end = c.end;
  }
  return end;
}

std::string crop(std::string_view text, int width, bool ellipsis) {
  if (width <= 0) return {};
  if (cell_len(text) <= width) return std::string(text);
  if (!ellipsis) return std::string(text.substr(0, prefix_fitting(text, width)));
  std::string out(text.substr(0, prefix_fitting(text, width - 1)));
  out += "…";
  return out;
}

}  // namespace console
