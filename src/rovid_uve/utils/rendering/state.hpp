// What the console renderer of one run remembers from event to event: the
// streamed assistant text, the final answer, stream timing, the captured
// events and the run's metadata; the bookkeeping of one thinking scope; and
// the small helpers around them (received times, display caps, the text for
// summary panels, the snapshot mapping that presenters read).
//
// All three records are plain mutable records with no locking: one run, one
// thread. Containers are values, so no two records ever share one.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.hpp"
#include "base/json.hpp"

namespace rovid_uve {

// The streamed assistant text of a run, as the chunks arrived. Chunks are
// stored as they come and joined only when render() is called.
struct TranscriptBuffer {
  // Chunks added through append/extend are never empty; a list set directly
  // is taken as it is.
  std::vector<std::string> lines;

  // Adds a chunk unless it is absent or empty.
  void append(const std::optional<std::string>& value);
  void extend(const std::vector<std::optional<std::string>>& chunks);
  void clear() { lines.clear(); }
  // Every chunk joined with nothing between them, built anew on each call.
  std::string render() const;
  // Some chunk holds a character other than white space.
  bool has_visible_text() const;

  // Sequence behaviour over the chunks.
  std::size_t size() const noexcept { return lines.size(); }
  auto begin() const noexcept { return lines.begin(); }
  auto end() const noexcept { return lines.end(); }
  // One chunk; a negative index counts from the end. IndexError outside.
  const std::string& operator[](long long index) const;
  // Whether some chunk equals `value` as a whole.
  bool contains(std::string_view value) const;
  // True with at least one chunk, even a blank one.
  explicit operator bool() const noexcept { return !lines.empty(); }

  bool operator==(const TranscriptBuffer&) const = default;
};

struct RendererState {
  TranscriptBuffer buffer;
  std::string final_text;
  // Seconds on the caller's clock; written once, by the first start.
  std::optional<double> streaming_started_at;
  bool printed_final_output = false;
  bool finalizing_ui = false;
  std::optional<double> final_duration_seconds;
  std::optional<std::string> final_duration_text;
  // The recorded event copies, oldest first: a JSON array of objects, with
  // no bound on their number.
  base::Json events = base::Json::array();
  // The run's metadata as the renderer received it: a JSON object.
  base::Json meta = base::Json::object();
  // Received time of the stream's first event.
  std::optional<base::DateTime> streaming_started_event_ts;

  // Appends a copy of the event (JSON values only, independent of the live
  // event). With a received time, the copy's "received_at" becomes its ISO
  // 8601 text (offset as +HH:MM, fraction only when not zero).
  void record_event(const base::Json& event, const std::optional<base::DateTime>& received_at = std::nullopt);
  void set_final_output(std::string value) { final_text = std::move(value); }
  void append_transcript_text(const std::string& value) { buffer.append(value); }
  // Stores `now` when given and no start is stored yet.
  void start_stream_timer(std::optional<double> now);
  // now - start, clamped at 0.0, stored as the final seconds and returned;
  // empty (and nothing changed) without `now` or a stored start.
  std::optional<double> stop_stream_timer(std::optional<double> now);
  // Stores the seconds when given; always stores the text (none clears it).
  void mark_final_duration(std::optional<double> duration, std::optional<std::string> formatted = std::nullopt);
  // prepare_transcript_snapshot(*this).
  base::Json to_snapshot() const;

  bool operator==(const RendererState&) const = default;
};

// One agent scope in which synthetic thinking steps are opened and closed.
// The thinking controller creates it with the first three fields and alone
// writes the others.
struct ThinkingScopeState {
  std::string anchor_id;
  std::optional<std::string> task_id;
  std::optional<std::string> context_id;
  std::optional<double> anchor_started_at;
  std::optional<double> anchor_finished_at;
  std::optional<double> idle_started_at;         // server time
  std::optional<double> idle_started_monotonic;  // local monotonic seconds
  std::optional<std::string> active_thinking_id;
  std::set<std::string> running_children;
  bool closed = false;

  bool operator==(const ThinkingScopeState&) const = default;
};

// A received time as an aware date-time: a date-time as it is (a naive one
// labelled UTC, not shifted); a text read as ISO 8601 after every "Z" is
// replaced by "+00:00" (a date alone is midnight, no offset means UTC);
// anything else (numbers included) or unreadable text: empty. Never throws.
std::optional<base::DateTime> coerce_received_at(const base::Json& value) noexcept;
std::optional<base::DateTime> coerce_received_at(const std::optional<base::DateTime>& value) noexcept;

// The text trimmed and capped at `limit` code points: a longer text keeps
// its first limit - 1 characters and gains "…". Absent or empty text, and a
// limit of 0 or below, give the empty text.
std::string truncate_display(const std::optional<std::string>& text, long long limit = 160);

// The trimmed final text when it is not blank, else the trimmed buffer text.
std::string accumulate_final_text(const RendererState& state);

// {"final_text", "buffer_text", "events", "meta", "final_duration_seconds",
//  "final_duration_text"}, in this order; absent values are null.
base::Json prepare_transcript_snapshot(const RendererState& state);

inline constexpr auto kRendererStatePublicNames = std::to_array<std::string_view>({
    "RendererState", "ThinkingScopeState", "TranscriptBuffer", "accumulate_final_text",
    "coerce_received_at", "prepare_transcript_snapshot", "truncate_display"});

}  // namespace rovid_uve
