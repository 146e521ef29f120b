#include "rovid_uve/utils/client_utils/sse_parser.hpp"
#include "rovid_uve/utils/client_utils/detail/sse_parser_internal.hpp"

#include <algorithm>
#include <cstring>

#include "base/pytext.hpp"

namespace rovid_uve {
namespace {

using base::pytext::is_ascii_space;
using base::pytext::lstrip_view;
using base::pytext::rstrip_view;
using base::pytext::strip_view;

constexpr std::string_view kDone = "[DONE]";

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
  return lstrip_view(line).empty();
}

bool is_done_marker(std::string_view value) noexcept {
  // value has no leading whitespace already; most values fail on the first byte.
  return !value.empty() && value[0] == '[' && rstrip_view(value) == kDone;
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
        value = lstrip_view(line.substr(5));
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

}  // namespace

base::Json ServerSentEvent::to_json() const {
  base::Json out = base::Json::object();
  out["event"] = event;
  out["id"] = id ? base::Json(*id) : base::Json(nullptr);
  out["data"] = data;
  return out;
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
      value = strip_view(value);
      has_name_ = !value.empty();
      name_.assign(value);
      return {};
    case LineKind::Id:
      value = strip_view(value);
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
  const std::string_view value = lstrip_view(line.substr(std::min<std::size_t>(5, line.size())));
  if (strip_view(value) == kDone) {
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
  const std::string_view value = strip_view(line.substr(std::min(skip, line.size())));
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
