// Small UTF-8 helpers: decoding code points and encoding them back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point starting at text[pos] and advances pos past it.
// An invalid or truncated sequence yields kReplacement and advances one byte;
// `valid` (when given) is cleared in that case.
char32_t decode(std::string_view text, std::size_t& pos, bool* valid = nullptr) noexcept;

void append(std::string& out, char32_t cp);
std::string encode(char32_t cp);

// True when the whole text is well-formed UTF-8.
bool is_valid(std::string_view text) noexcept;

// Number of code points (invalid bytes count one each).
std::size_t length(std::string_view text) noexcept;

}  // namespace base::utf8
