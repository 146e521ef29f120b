#include "rovid_uve/utils/client_utils/line_source.hpp"

#include <algorithm>
#include <cstring>

namespace rovid_uve {

std::size_t find_line_end(std::string_view text) noexcept {
  // memchr for the line feed, then memchr for a carriage return before it.
  // The scan goes window by window so that a body of carriage-return lines
  // only is not searched to its end for a line feed on every line.
  constexpr std::size_t kWindow = 4096;
  const char* begin = text.data();
  const std::size_t size = text.size();
  for (std::size_t pos = 0; pos < size; pos += kWindow) {
    const std::size_t window = std::min(kWindow, size - pos);
    const void* lf = std::memchr(begin + pos, '\n', window);
    const std::size_t lf_len = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - (begin + pos)) : window;
    if (const void* cr = std::memchr(begin + pos, '\r', lf_len)) {
      return static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
    }
    if (lf) return pos + lf_len;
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
