#include "rovid_uve/utils/a2a/event_processor.hpp"

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/utils/pytext.hpp"

namespace rovid_uve {
namespace {

base::logging::Logger& logger() {
  static auto& log = base::logging::get_logger(kA2AEventProcessorLogger);
  return log;
}

// event.get(key, fallback) for a mapping; anything else has no get().
const base::Json& get(const base::Json& event, const char* key, const base::Json& fallback) {
  if (!event.is_object()) {
    throw base::AttributeError(std::string("'") + base::py_type_name(event) + "' object has no attribute 'get'");
  }
  const auto it = event.find(key);
  return it == event.end() ? fallback : *it;
}

const base::Json& events_list(const base::Json& events) {
  if (!events.is_array()) {
    throw base::TypeError(std::string("'") + base::py_type_name(events) + "' object is not reversible");
  }
  return events;
}

}  // namespace

std::string A2AEventStreamProcessor::get_event_type(const base::Json& event) const {
  static const base::Json unknown = "unknown";
  const base::Json& type = get(event, "event_type", unknown);
  if (type.is_string()) return pytext::lower(type.get_ref<const std::string&>());
  if (type.is_object() && type.contains("value")) {
    // An enumeration member: its value is the type text.
    const base::Json& value = type["value"];
    if (!value.is_string()) {
      throw base::AttributeError(std::string("'") + base::py_type_name(value) + "' object has no attribute 'lower'");
    }
    return pytext::lower(value.get_ref<const std::string&>());
  }
  return pytext::lower(base::py_str(type));
}

bool A2AEventStreamProcessor::is_tool_event(const base::Json& event) const {
  const std::string type = get_event_type(event);
  return type == EVENT_TYPE_TOOL_CALL || type == EVENT_TYPE_TOOL_RESULT;
}

bool A2AEventStreamProcessor::is_error_event(const base::Json& event) const {
  return get_event_type(event) == EVENT_TYPE_ERROR;
}

bool A2AEventStreamProcessor::is_final_response_event(const base::Json& event) const {
  return get_event_type(event) == EVENT_TYPE_FINAL_RESPONSE;
}

std::string A2AEventStreamProcessor::extract_final_response(const base::Json& events) const {
  static const base::Json empty = "";
  static const base::Json no = false;
  const base::Json& list = events_list(events);
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (!is_final_response_event(*it)) continue;
    std::string text = base::py_str(get(*it, "content", empty));
    logger().debug("Extracted final response: %d characters", pytext::length(text));
    return text;
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (!base::py_truthy(get(*it, "is_final", no))) continue;
    const base::Json& content = get(*it, "content", empty);
    if (!base::py_truthy(content)) continue;
    std::string text = base::py_str(content);
    logger().debug("Extracted final from is_final flag: %d chars", pytext::length(text));
    return text;
  }
  throw base::RuntimeError(
      "No final response received from the agent. The agent execution completed without producing a final "
      "answer.");
}

const A2AEventStreamProcessor& default_a2a_processor() {
  static const A2AEventStreamProcessor processor;
  return processor;
}

std::string extract_final_response(const base::Json& events) {
  return default_a2a_processor().extract_final_response(events);
}
std::string get_event_type(const base::Json& event) { return default_a2a_processor().get_event_type(event); }
bool is_tool_event(const base::Json& event) { return default_a2a_processor().is_tool_event(event); }
bool is_error_event(const base::Json& event) { return default_a2a_processor().is_error_event(event); }

}  // namespace rovid_uve
