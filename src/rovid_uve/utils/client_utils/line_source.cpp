#include "rovid_uve/utils/client_utils/line_source.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rovid_uve {

std::size_t find_line_end(std::string_view text) noexcept {
  const char* begin = text.data();
  const std::size_t size = text.size();
  std::size_t pos = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: one pass looks for both terminators.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; pos + 16 <= size; pos += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + pos));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)));
    if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; pos < size; ++pos) {
    if (begin[pos] == '\n' || begin[pos] == '\r') return pos;
  }
  return size;
}

std::optional<SourceLine> BufferLineSource::next_line() {
  if (pos_ >= body_.size()) return std::nullopt;
  const std::string_view rest = body_.substr(pos_);
  const std::size_t end = find_line_end(rest);
  SourceLine line{rest.substr(0, end), kind_};
  std::size_t next = end;
  if (end < rest.size()) {
    next = end + 1;
    if (rest[end] == '\r' && next < rest.size() && rest[next] == '\n') ++next;
  }
  pos_ += next;
  return line;
}

}  // namespace rovid_uve
