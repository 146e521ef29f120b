// Reading a collected list of agent-to-agent (A2A) events from the local
// agent runtime: an event's normalised type, whether it is a tool or an
// error event, and the run's final answer.
//
// An event is a JSON object; only three keys are read:
//   "event_type"  text, or an enumeration member given as an object whose
//                 "value" member is the type text; "unknown" when missing
//   "content"     the event's text; "" when missing
//   "is_final"    whether the event carries the final answer; false when
//                 missing (tested by Python truth: null, false, 0, "" and
//                 empty collections are false)
#pragma once

#include <string>
#include <string_view>

#include "base/json.hpp"

namespace rovid_uve {

inline constexpr std::string_view EVENT_TYPE_FINAL_RESPONSE = "final_response";
inline constexpr std::string_view EVENT_TYPE_STATUS_UPDATE = "status_update";
inline constexpr std::string_view EVENT_TYPE_TOOL_CALL = "tool_call";
inline constexpr std::string_view EVENT_TYPE_TOOL_RESULT = "tool_result";
inline constexpr std::string_view EVENT_TYPE_ERROR = "error";

inline constexpr std::string_view kA2AEventProcessorLogger = "rovid_uve.utils.a2a.event_processor";

// Stateless; a subclass that overrides get_event_type changes every test
// and the first search of extract_final_response with it.
class A2AEventStreamProcessor {
 public:
  virtual ~A2AEventStreamProcessor() = default;

  // The final answer: the content of the last event of type
  // "final_response" (even when empty); else the content of the last event
  // flagged is_final whose content is not empty. Neither: base::RuntimeError
  // "No final response received from the agent. The agent execution
  // completed without producing a final answer."
  virtual std::string extract_final_response(const base::Json& events) const;
  // The type, lower-cased; not trimmed.
  virtual std::string get_event_type(const base::Json& event) const;
  // "tool_call" or "tool_result".
  virtual bool is_tool_event(const base::Json& event) const;
  // "error".
  virtual bool is_error_event(const base::Json& event) const;

 private:
  // Whether the event's type is "final_response".
  virtual bool is_final_response_event(const base::Json& event) const;
};

// The shared instance the functions below forward to.
const A2AEventStreamProcessor& default_a2a_processor();

std::string extract_final_response(const base::Json& events);
std::string get_event_type(const base::Json& event);
bool is_tool_event(const base::Json& event);
bool is_error_event(const base::Json& event);

}  // namespace rovid_uve
