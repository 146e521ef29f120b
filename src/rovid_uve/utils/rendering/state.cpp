#include "rovid_uve/utils/rendering/state.hpp"

#include "base/pytext.hpp"
#include "base/sequence.hpp"
#include "base/utf8.hpp"
#include "rovid_uve/utils/datetime_helpers.hpp"

namespace rovid_uve {

void TranscriptBuffer::append(const std::optional<std::string>& value) {
  if (value && !value->empty()) lines.push_back(*value);
}

void TranscriptBuffer::extend(const std::vector<std::optional<std::string>>& chunks) {
  for (const auto& chunk : chunks) append(chunk);
}

std::string TranscriptBuffer::render() const {
  std::size_t total = 0;
  for (const auto& line : lines) total += line.size();
  std::string out;
  out.reserve(total);
  for (const auto& line : lines) out += line;
  return out;
}

bool TranscriptBuffer::has_visible_text() const {
  for (const auto& line : lines) {
    if (!base::pytext::is_blank(line)) return true;
  }
  return false;
}

const std::string& TranscriptBuffer::operator[](long long index) const { return base::list_at(lines, index); }

bool TranscriptBuffer::contains(std::string_view value) const {
  for (const auto& line : lines) {
    if (line == value) return true;
  }
  return false;
}

void RendererState::record_event(const base::Json& event, const std::optional<base::DateTime>& received_at) {
  // A Json value is JSON values only and copies deeply, so the stored copy
  // never sees later changes to the live event.
  if (!received_at || !event.is_object() || event.contains("received_at")) {
    base::Json copy = event;
    if (received_at && copy.is_object()) copy["received_at"] = received_at->isoformat();
    events.push_back(std::move(copy));
    return;
  }
  // Built member by member with room for the stamp: a copy made full and
  // then grown would copy every member once more when its storage moves.
  base::Json copy = base::Json::object();
  auto& members = copy.get_ref<base::Json::object_t&>();
  members.reserve(event.size() + 1);
  for (const auto& [key, value] : event.get_ref<const base::Json::object_t&>()) members.emplace(key, base::Json(value));
  members.emplace(std::string("received_at"), base::Json(received_at->isoformat()));
  events.push_back(std::move(copy));
}

void RendererState::start_stream_timer(std::optional<double> now) {
  if (now && !streaming_started_at) streaming_started_at = now;
}

std::optional<double> RendererState::stop_stream_timer(std::optional<double> now) {
  if (!now || !streaming_started_at) return std::nullopt;
  const double elapsed = *now - *streaming_started_at;
  final_duration_seconds = elapsed > 0.0 ? elapsed : 0.0;
  return final_duration_seconds;
}

void RendererState::mark_final_duration(std::optional<double> duration, std::optional<std::string> formatted) {
  if (duration) final_duration_seconds = duration;
  final_duration_text = std::move(formatted);
}

base::Json RendererState::to_snapshot() const { return prepare_transcript_snapshot(*this); }

std::optional<base::DateTime> coerce_received_at(const std::optional<base::DateTime>& value) noexcept {
  if (!value) return std::nullopt;
  if (value->is_aware()) return value;
  return value->with_offset(base::DateTime::Micros{0});
}

std::optional<base::DateTime> coerce_received_at(const base::Json& value) noexcept {
  if (!value.is_string()) return std::nullopt;
  const auto parsed = datetime_detail::parse_iso(value.get_ref<const std::string&>());
  return coerce_received_at(parsed);
}

std::string truncate_display(const std::optional<std::string>& text, long long limit) {
  if (!text || text->empty() || limit <= 0) return {};
  const std::string_view trimmed = base::pytext::strip_view(*text);
  std::size_t pos = 0;
  long long count = 0;
  std::size_t cut = 0;  // byte offset after limit - 1 characters
  while (pos < trimmed.size()) {
    if (count == limit - 1) cut = pos;
    base::utf8::decode(trimmed, pos);
    if (++count > limit) return std::string(trimmed.substr(0, cut)) + "\u2026";
  }
  return std::string(trimmed);
}

std::string accumulate_final_text(const RendererState& state) {
  const std::string_view final_text = base::pytext::strip_view(state.final_text);
  if (!final_text.empty()) return std::string(final_text);
  return base::pytext::strip(state.buffer.render());
}

base::Json prepare_transcript_snapshot(const RendererState& state) {
  base::Json out = base::Json::object();
  out["final_text"] = state.final_text;
  out["buffer_text"] = state.buffer.render();
  out["events"] = state.events.is_array() ? state.events : base::Json::array();
  out["meta"] = state.meta.is_object() ? state.meta : base::Json::object();
  out["final_duration_seconds"] = base::json_or_null(state.final_duration_seconds);
  out["final_duration_text"] = base::json_or_null(state.final_duration_text);
  return out;
}

}  // namespace rovid_uve
