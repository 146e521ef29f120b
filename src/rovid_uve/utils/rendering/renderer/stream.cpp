#include "rovid_uve/utils/rendering/renderer/stream.hpp"

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"

namespace rovid_uve {

namespace {

using base::Json;

// The mapping to read keys from; anything else cannot be read.
const Json& mapping(const Json& value) {
  if (!value.is_object()) {
    throw base::AttributeError("'" + base::py_type_name(value) + "' object has no attribute 'get'");
  }
  return value;
}

const Json& null_json() {
  static const Json value;
  return value;
}
const Json& empty_object() {
  static const Json value = Json::object();
  return value;
}
const Json& empty_array() {
  static const Json value = Json::array();
  return value;
}
const Json& empty_text() {
  static const Json value = "";
  return value;
}

// value.get(key, fallback), without a copy: the fallback must outlive the
// result (one of the constants above).
const Json& get(const Json& value, std::string_view key, const Json& fallback = null_json()) {
  const Json& object = mapping(value);
  const auto it = object.find(key);
  return it == object.end() ? fallback : *it;
}

bool has_key(const Json& object, std::string_view key) { return object.find(key) != object.end(); }

std::string replace_all(std::string_view text, std::string_view what) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const auto found = text.find(what, pos);
    if (found == std::string_view::npos) break;
    out.append(text.substr(pos, found - pos));
    pos = found + what.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

namespace stream_detail {

ToolCallParse extract_metadata_tool_calls(const Json& metadata) {
  const Json& calls = get(metadata, "tool_calls", empty_array());
  if (!base::py_truthy(calls)) return {};
  const Json& first = calls.is_array() ? calls.front() : calls;
  ToolCallParse result;
  result.tool_name = get(first, "name");
  result.tool_args = get(first, "arguments", empty_object());
  result.tool_out = get(first, "output");
  const auto add = [&](const Json& entry) {
    if (!entry.is_object() || !has_key(entry, "name")) return;
    result.tool_calls_info.push_back({entry["name"], get(entry, "arguments", empty_object()), get(entry, "output")});
  };
  if (calls.is_array()) {
    for (const auto& entry : calls) add(entry);
  } else {
    add(calls);
  }
  return result;
}

ToolCallParse extract_tool_info_calls(const Json& tool_info) {
  const Json& calls = get(tool_info, "tool_calls");
  ToolCallParse result;
  if (calls.is_array() && !calls.empty()) {
    for (const auto& entry : calls) {
      if (!entry.is_object() || !base::py_truthy(get(entry, "name"))) continue;
      result.tool_calls_info.push_back({entry["name"], get(entry, "args", empty_object()), get(entry, "output")});
    }
    if (!result.tool_calls_info.empty()) {
      const auto& first = result.tool_calls_info.front();
      result.tool_name = first.name;
      result.tool_args = first.args;
      result.tool_out = first.output;
    }
    return result;
  }
  const Json& name = get(tool_info, "name");
  if (!base::py_truthy(name)) return {};
  ToolCallInfo call{name, get(tool_info, "args", empty_object()), get(tool_info, "output")};
  result.tool_name = call.name;
  result.tool_args = call.args;
  result.tool_out = call.output;
  result.tool_calls_info.push_back(std::move(call));
  return result;
}

ToolCallParse extract_tool_calls_from_metadata(const Json& metadata) {
  const Json& tool_info = get(metadata, "tool_info");
  if (!base::py_truthy(tool_info)) return {};
  return extract_tool_info_calls(mapping(tool_info));
}

std::string extract_sub_agent_name(std::string_view tool_name) {
  if (tool_name.starts_with("delegate_to_")) return replace_all(tool_name, "delegate_to_");
  if (tool_name.starts_with("delegate_")) return replace_all(tool_name, "delegate_");
  return std::string(tool_name);
}

}  // namespace stream_detail

StreamProcessor::StreamProcessor(MonotonicClock clock) : clock_(std::move(clock)) {}

void StreamProcessor::reset_event_tracking() {
  current_event_tools.clear();
  current_event_sub_agents.clear();
  current_event_finished_panels.clear();
}

StreamProcessor::EventFacts StreamProcessor::read_event_facts(const Json& event) {
  const Json& raw = get(event, "metadata");
  const Json& metadata = base::py_truthy(raw) ? raw : empty_object();
  if (metadata.is_object()) {
    const auto it = metadata.find("time");
    if (it != metadata.end() && it->is_number()) server_elapsed_time = it->get<double>();
  }
  const bool has_metadata = base::py_truthy(metadata);
  const Json* kind = has_metadata ? &get(metadata, "kind") : &get(event, "kind");
  if (kind->is_null()) kind = &get(event, "event_type");
  const auto id_of = [&](std::string_view key) -> const Json* {
    const Json& own = has_metadata ? get(metadata, key) : null_json();
    return base::py_truthy(own) ? &own : &get(event, key);
  };
  const Json* task_id = id_of("task_id");
  const Json* context_id = id_of("context_id");
  return {kind,
          task_id,
          context_id,
          &get(event, "content", empty_text()),
          has_metadata ? &get(metadata, "status") : &get(event, "status"),
          &metadata};
}

Json StreamProcessor::extract_event_metadata(const Json& event) {
  const EventFacts facts = read_event_facts(event);
  Json result = Json::object();
  result["kind"] = *facts.kind;
  result["task_id"] = *facts.task_id;
  result["context_id"] = *facts.context_id;
  result["content"] = *facts.content;
  result["status"] = *facts.status;
  result["metadata"] = *facts.metadata;
  return result;
}

ToolCallParse StreamProcessor::parse_tool_calls(const Json& event) const {
  const Json& given = get(event, "metadata");
  const Json& metadata = given.is_null() ? empty_object() : given;
  ToolCallParse primary = stream_detail::extract_metadata_tool_calls(metadata);
  if (!primary.tool_calls_info.empty()) return primary;
  return stream_detail::extract_tool_calls_from_metadata(metadata);
}

void StreamProcessor::track_one(const Json& name, const DelegationPredicate& is_delegation_tool_func) {
  if (!name.is_string()) {
    current_event_tools.insert(base::pytext::text_form(name));
    throw base::TypeError("tool name must be a text, not " + base::py_type_name(name));
  }
  const auto& text = name.get_ref<const std::string&>();
  current_event_tools.insert(text);
  if (is_delegation_tool_func(text)) current_event_sub_agents.insert(stream_detail::extract_sub_agent_name(text));
}

void StreamProcessor::track_tools_and_agents(const Json& tool_name, const std::vector<ToolCallInfo>& tool_calls_info,
                                             const DelegationPredicate& is_delegation_tool_func) {
  if (base::py_truthy(tool_name)) track_one(tool_name, is_delegation_tool_func);
  for (const auto& call : tool_calls_info) track_one(call.name, is_delegation_tool_func);
}

void StreamProcessor::update_timing(const Json& context_id) {
  if (context_id.is_string()) {
    update_timing(std::optional<std::string>(context_id.get<std::string>()));
  } else if (base::py_truthy(context_id)) {
    update_timing(std::optional<std::string>(base::pytext::text_form(context_id)));
  }
}

void StreamProcessor::update_timing(const std::optional<std::string>& context_id) {
  if (!context_id || context_id->empty()) return;
  last_event_time_by_ctx[*context_id] = clock_ ? clock_() : monotonic_now();
}

}  // namespace rovid_uve
