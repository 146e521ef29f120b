// The event-stream line grammar as pure step functions over an explicit
// state.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through sse_parser.hpp.
#pragma once

#include "rovid_uve/utils/client_utils/sse_parser.hpp"

namespace rovid_uve {

// What one step gives back: the new state, a completed event or nothing,
// and whether the end marker was read.
struct SseStep {
  std::vector<std::string> buf;
  std::optional<std::string> event_type;
  std::optional<std::string> event_id;
  std::optional<ServerSentEvent> event;
  bool finished = false;
};

SseStep _parse_sse_line(std::string_view line, std::vector<std::string> buf,
                        std::optional<std::string> event_type = std::nullopt,
                        std::optional<std::string> event_id = std::nullopt);
// The synchronous stream's step: _parse_sse_line unchanged.
SseStep _process_sse_line(std::string_view line, std::vector<std::string> buf,
                          std::optional<std::string> event_type, std::optional<std::string> event_id);
SseStep _handle_blank_line(std::vector<std::string> buf, std::optional<std::string> event_type,
                           std::optional<std::string> event_id);
SseStep _handle_data_line(std::string_view line, std::vector<std::string> buf,
                          std::optional<std::string> event_type, std::optional<std::string> event_id);
// The trimmed value of an "event:" or "id:" line, nothing when empty; any
// other field type keeps current_value.
std::optional<std::string> _handle_field_line(std::string_view line, std::string_view field_type,
                                              std::optional<std::string> current_value);
// The event collected in buf, when buf holds values.
std::optional<ServerSentEvent> _flush_remaining_buffer(const std::vector<std::string>& buf,
                                                       const std::optional<std::string>& event_type,
                                                       const std::optional<std::string>& event_id);

}  // namespace rovid_uve
