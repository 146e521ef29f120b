// The line grammar of the platform's server-sent event streams.
//
// Each event is a mapping {"event": name, "id": id or null, "data": text}.
// Lines are read the server-sent-event way with the platform's variations:
//   - "data: [DONE]" ends the stream (the event collected so far is still
//     delivered; the marker itself never is);
//   - a data value loses all of its leading whitespace;
//   - a line of whitespace only ends an event like an empty line;
//   - after each delivered event the pending name and id are cleared, while
//     a block without data lines delivers nothing and keeps them pending;
//   - "event:" and "id:" values are trimmed; an empty one clears the field;
//   - a field name without a colon, "retry:" and unknown fields are ignored.
// Whitespace is Unicode whitespace (the set Python's str.isspace accepts,
// base::pytext's rules).
//
// SseParser is the fast form used by the event streams: it keeps its
// buffers between events, so a long stream allocates nothing per line.
// The step functions of detail/sse_parser_internal.hpp are the same grammar
// as pure functions over an explicit state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace rovid_uve {

struct ServerSentEvent {
  std::string event = "message";
  std::optional<std::string> id;
  std::string data;

  // {"event": ..., "id": ... or null, "data": ...}, in that order.
  base::Json to_json() const;
  friend bool operator==(const ServerSentEvent&, const ServerSentEvent&) = default;
};

// The stateful parser: feed it one line at a time (without its terminator).
class SseParser {
 public:
  struct Result {
    bool delivered = false;  // an event was completed: see event_name() ...
    bool finished = false;   // the end marker was read: feed no more lines
  };

  Result feed(std::string_view line);
  // The lines have run out: delivers the event still being collected, if any.
  bool finish();

  // The event delivered last; the views stay valid until the next feed/finish.
  std::string_view event_name() const noexcept { return out_has_name_ ? std::string_view(out_name_) : "message"; }
  std::optional<std::string_view> event_id() const noexcept {
    return out_has_id_ ? std::optional<std::string_view>(out_id_) : std::nullopt;
  }
  std::string_view data() const noexcept { return out_data_; }
  ServerSentEvent event() const;

  // The state between lines: data values collected, pending name and id.
  std::size_t pending_values() const noexcept { return values_; }
  std::optional<std::string_view> pending_name() const noexcept {
    return has_name_ ? std::optional<std::string_view>(name_) : std::nullopt;
  }
  std::optional<std::string_view> pending_id() const noexcept {
    return has_id_ ? std::optional<std::string_view>(id_) : std::nullopt;
  }

 private:
  Result blank_line();
  Result data_line(std::string_view value);
  void deliver();

  std::string data_, name_, id_;  // the event being collected
  std::size_t values_ = 0;
  bool has_name_ = false, has_id_ = false;
  std::string out_data_, out_name_, out_id_;  // the event delivered last
  bool out_has_name_ = false, out_has_id_ = false;
};

}  // namespace rovid_uve
