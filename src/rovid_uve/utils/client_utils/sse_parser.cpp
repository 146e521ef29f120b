#include "rovid_uve/utils/client_utils/sse_parser.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/utf8.hpp"

namespace rovid_uve {
namespace {

constexpr std::string_view kDone = "[DONE]";

bool is_ascii_space(unsigned char c) noexcept {
  // Tab, line feed, vertical tab, form feed, carriage return, the four
  // information separators 0x1C-0x1F and the blank.
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
}

std::string_view drop_trailing_cr(std::string_view line) noexcept {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool starts_with(std::string_view line, std::string_view prefix) noexcept {
  return line.size() >= prefix.size() && std::memcmp(line.data(), prefix.data(), prefix.size()) == 0;
}

// Empty, or whitespace only.
bool is_blank(std::string_view line) noexcept {
  if (line.empty()) return true;
  const auto c0 = static_cast<unsigned char>(line[0]);
  if (c0 < 0x80 && !is_ascii_space(c0)) return false;
  return lstrip_unicode(line).empty();
}

bool is_done_marker(std::string_view value) noexcept {
  // value has no leading whitespace already; most values fail on the first byte.
  return !value.empty() && value[0] == '[' && rstrip_unicode(value) == kDone;
}

enum class LineKind { Blank, Data, Event, Id, Ignored };

// Rules of one line (after trailing carriage returns are gone). For a data
// line `value` is the value without its leading whitespace; for event and
// id lines the field text after the colon.
LineKind classify(std::string_view line, std::string_view& value) noexcept {
  if (is_blank(line)) return LineKind::Blank;
  switch (line[0]) {
    case 'd':
      if (starts_with(line, "data:")) {
        value = lstrip_unicode(line.substr(5));
        return LineKind::Data;
      }
      break;
    case 'e':
      if (starts_with(line, "event:")) {
        value = line.substr(6);
        return LineKind::Event;
      }
      break;
    case 'i':
      if (starts_with(line, "id:")) {
        value = line.substr(3);
        return LineKind::Id;
      }
      break;
    default:  // comments (":"), retry, other fields and anything else
      break;
  }
  return LineKind::Ignored;
}

std::string join_lines(const std::vector<std::string>& buf) {
  std::size_t size = buf.empty() ? 0 : buf.size() - 1;
  for (const auto& value : buf) size += value.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < buf.size(); ++i) {
    if (i) out += '\n';
    out += buf[i];
  }
  return out;
}

ServerSentEvent make_event(const std::vector<std::string>& buf, const std::optional<std::string>& event_type,
                           const std::optional<std::string>& event_id) {
  return ServerSentEvent{event_type ? *event_type : std::string("message"), event_id, join_lines(buf)};
}

[[noreturn]] void utf8_error(std::string_view bytes, std::size_t start, std::size_t end, const char* reason) {
  char text[160];
  if (end == start + 1) {
    std::snprintf(text, sizeof text, "'utf-8' codec can't decode byte 0x%02x in position %zu: %s",
                  static_cast<unsigned>(static_cast<unsigned char>(bytes[start])), start, reason);
  } else {
    std::snprintf(text, sizeof text, "'utf-8' codec can't decode bytes in position %zu-%zu: %s", start,
                  end - 1, reason);
  }
  throw UnicodeDecodeError(start, end, reason, text);
}

}  // namespace

base::Json ServerSentEvent::to_json() const {
  base::Json out = base::Json::object();
  out["event"] = event;
  out["id"] = id ? base::Json(*id) : base::Json(nullptr);
  out["data"] = data;
  return out;
}

void check_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Sixteen ASCII bytes at a time.
    while (i + 16 <= n) {
      std::uint64_t a, b;
      std::memcpy(&a, p + i, 8);
      std::memcpy(&b, p + i + 8, 8);
      if ((a | b) & 0x8080808080808080ULL) break;
      i += 16;
    }
    while (i < n && p[i] < 0x80) ++i;
    if (i >= n) break;
    const unsigned char lead = p[i];
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      utf8_error(bytes, i, i + 1, "invalid start byte");
    }
    for (std::size_t k = 1; k <= need; ++k) {
      if (i + k >= n) utf8_error(bytes, i, n, "unexpected end of data");
      const unsigned char c = p[i + k];
      const bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
      if (!ok) utf8_error(bytes, i, i + k, "invalid continuation byte");
    }
    i += need + 1;
  }
}

bool is_unicode_space(char32_t cp) noexcept {
  if (cp < 0x80) return is_ascii_space(static_cast<unsigned char>(cp));
  switch (cp) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view lstrip_unicode(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      if (!is_ascii_space(c)) break;
      ++pos;
      continue;
    }
    std::size_t next = pos;
    bool valid = true;
    const char32_t cp = base::utf8::decode(text, next, &valid);
    if (!valid || !is_unicode_space(cp)) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view rstrip_unicode(std::string_view text) noexcept {
  std::size_t end = text.size();
  while (end > 0) {
    const auto c = static_cast<unsigned char>(text[end - 1]);
    if (c < 0x80) {
      if (!is_ascii_space(c)) break;
      --end;
      continue;
    }
    // Step back to the lead byte of the last character.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    bool valid = true;
    const char32_t cp = base::utf8::decode(text, next, &valid);
    if (!valid || next != end || !is_unicode_space(cp)) break;
    end = start;
  }
  return text.substr(0, end);
}

// ---- SseParser -------------------------------------------------------------

SseParser::Result SseParser::feed(std::string_view line) {
  std::string_view value;
  switch (classify(drop_trailing_cr(line), value)) {
    case LineKind::Blank:
      return blank_line();
    case LineKind::Data:
      return data_line(value);
    case LineKind::Event:
      value = strip_unicode(value);
      has_name_ = !value.empty();
      name_.assign(value);
      return {};
    case LineKind::Id:
      value = strip_unicode(value);
      has_id_ = !value.empty();
      id_.assign(value);
      return {};
    case LineKind::Ignored:
      break;
  }
  return {};
}

SseParser::Result SseParser::blank_line() {
  if (values_ == 0) return {};
  deliver();
  return {.delivered = true};
}

SseParser::Result SseParser::data_line(std::string_view value) {
  if (is_done_marker(value)) {
    if (values_ == 0) return {.finished = true};
    deliver();
    return {.delivered = true, .finished = true};
  }
  if (values_++) data_ += '\n';
  data_.append(value);
  return {};
}

bool SseParser::finish() {
  if (values_ == 0) return false;
  deliver();
  return true;
}

void SseParser::deliver() {
  // Swapping keeps both data buffers' capacity: no allocation per event.
  // Names and ids are short and only copied when present.
  out_data_.swap(data_);
  data_.clear();
  values_ = 0;
  out_has_name_ = has_name_;
  if (has_name_) out_name_.assign(name_);
  out_has_id_ = has_id_;
  if (has_id_) out_id_.assign(id_);
  has_name_ = has_id_ = false;
}

ServerSentEvent SseParser::event() const {
  ServerSentEvent out{std::string(event_name()), std::nullopt, out_data_};
  if (out_has_id_) out.id = out_id_;
  return out;
}

// ---- Step functions --------------------------------------------------------

SseStep _parse_sse_line(std::string_view line, std::vector<std::string> buf,
                        std::optional<std::string> event_type, std::optional<std::string> event_id) {
  line = drop_trailing_cr(line);
  std::string_view value;
  switch (classify(line, value)) {
    case LineKind::Blank:
      return _handle_blank_line(std::move(buf), std::move(event_type), std::move(event_id));
    case LineKind::Data:
      return _handle_data_line(line, std::move(buf), std::move(event_type), std::move(event_id));
    case LineKind::Event:
      event_type = _handle_field_line(line, "event", std::move(event_type));
      break;
    case LineKind::Id:
      event_id = _handle_field_line(line, "id", std::move(event_id));
      break;
    case LineKind::Ignored:
      break;
  }
  return SseStep{std::move(buf), std::move(event_type), std::move(event_id), std::nullopt, false};
}

SseStep _process_sse_line(std::string_view line, std::vector<std::string> buf,
                          std::optional<std::string> event_type, std::optional<std::string> event_id) {
  return _parse_sse_line(line, std::move(buf), std::move(event_type), std::move(event_id));
}

SseStep _handle_blank_line(std::vector<std::string> buf, std::optional<std::string> event_type,
                           std::optional<std::string> event_id) {
  if (buf.empty()) return SseStep{std::move(buf), std::move(event_type), std::move(event_id), std::nullopt, false};
  return SseStep{{}, std::nullopt, std::nullopt, make_event(buf, event_type, event_id), false};
}

SseStep _handle_data_line(std::string_view line, std::vector<std::string> buf,
                          std::optional<std::string> event_type, std::optional<std::string> event_id) {
  const std::string_view value = lstrip_unicode(line.substr(std::min<std::size_t>(5, line.size())));
  if (strip_unicode(value) == kDone) {
    if (buf.empty()) return SseStep{std::move(buf), std::move(event_type), std::move(event_id), std::nullopt, true};
    return SseStep{{}, std::nullopt, std::nullopt, make_event(buf, event_type, event_id), true};
  }
  buf.emplace_back(value);
  return SseStep{std::move(buf), std::move(event_type), std::move(event_id), std::nullopt, false};
}

std::optional<std::string> _handle_field_line(std::string_view line, std::string_view field_type,
                                              std::optional<std::string> current_value) {
  std::size_t skip;
  if (field_type == "event") {
    skip = 6;
  } else if (field_type == "id") {
    skip = 3;
  } else {
    return current_value;
  }
  const std::string_view value = strip_unicode(line.substr(std::min(skip, line.size())));
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::optional<ServerSentEvent> _flush_remaining_buffer(const std::vector<std::string>& buf,
                                                       const std::optional<std::string>& event_type,
                                                       const std::optional<std::string>& event_id) {
  if (buf.empty()) return std::nullopt;
  return make_event(buf, event_type, event_id);
}

}  // namespace rovid_uve
