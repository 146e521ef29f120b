#include "rovid_uve/client/run_rendering.hpp"

#include <algorithm>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "http/response.hpp"
#include "rovid_uve/client/detail/run_rendering_internal.hpp"
#include "rovid_uve/utils/pytext.hpp"

namespace rovid_uve {

namespace {

const base::Json& empty_object() {
  static const base::Json empty = base::Json::object();
  return empty;
}

// A member that is an object, else an empty object.
const base::Json& object_member(const base::Json& value, std::string_view key) {
  if (!value.is_object()) return empty_object();
  const auto it = value.find(key);
  return it != value.end() && it->is_object() ? *it : empty_object();
}

bool is_literal_true(const base::Json& value, std::string_view key) {
  if (!value.is_object()) return false;
  const auto it = value.find(key);
  return it != value.end() && it->is_boolean() && it->get<bool>();
}

// A member, else null; looked up in place, without copying the value.
const base::Json& member(const base::Json& value, std::string_view key) {
  static const base::Json null_value;
  if (!value.is_object()) return null_value;
  const auto it = value.find(key);
  return it == value.end() ? null_value : *it;
}

bool is_final_kind(std::string_view kind) {
  return std::find(kFinalEventTypes.begin(), kFinalEventTypes.end(), kind) != kFinalEventTypes.end();
}

}  // namespace

AgentRunRenderingManager::AgentRunRenderingManager(base::logging::Logger* logger)
    : logger_(logger != nullptr ? logger : &base::logging::get_logger("rovid_uve.client.run_rendering")) {}

std::optional<base::Json> AgentRunRenderingManager::_parse_event(const base::Json& event) const {
  if (event.is_object() && event.contains("data")) {
    const base::Json& data = event["data"];
    return data.is_string() ? detail::parse_sse_data(*this, data.get_ref<const std::string&>())
                            : detail::parse_sse_data(*this, pytext::text_form(data));
  }
  if (event.is_null() || (event.is_object() && event.empty())) return std::nullopt;
  return event;
}

namespace detail {

std::optional<base::Json> parse_sse_data(const AgentRunRenderingManager& manager, std::string_view data) {
  base::Json decoded;
  try {
    decoded = base::loads(data);
  } catch (const base::ValueError&) {
    manager.logger().debug("Non-JSON SSE fragment skipped");
    return std::nullopt;
  }
  if (decoded.is_null()) return std::nullopt;
  return decoded;
}

void merge_event_usage(const base::Json& ev, base::Json& stats_usage) {
  const base::Json& usage = member(ev, "usage");
  if (!base::py_truthy(usage) || !usage.is_object()) return;
  if (!stats_usage.is_object()) stats_usage = base::Json::object();
  for (auto it = usage.begin(); it != usage.end(); ++it) stats_usage[it.key()] = it.value();
}

}  // namespace detail

std::optional<std::string> AgentRunRenderingManager::_get_event_kind(const base::Json& ev) {
  const base::Json& kind = member(object_member(ev, "metadata"), "kind");
  if (base::py_truthy(kind)) return pytext::text_form(kind);
  const base::Json& event_type = member(ev, "event_type");
  if (base::py_truthy(event_type)) return pytext::text_form(event_type);
  return std::nullopt;
}

bool AgentRunRenderingManager::_is_token_event(const base::Json& ev) {
  const base::Json& kind = member(object_member(ev, "metadata"), "kind");
  if (kind.is_string()) {
    // The common case, an ASCII kind, is compared without building a copy.
    const std::string& text = kind.get_ref<const std::string&>();
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; })) {
      return text.size() == 5 && std::equal(text.begin(), text.end(), "token", [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
             });
    }
  }
  return pytext::lower(pytext::text_form(kind)) == "token";
}

bool AgentRunRenderingManager::_is_hitl_pending_event(const base::Json& event) {
  const base::Json& hitl = object_member(object_member(event, "metadata"), "hitl");
  return is_literal_true(hitl, "required") && member(hitl, "decision") == "pending";
}

bool AgentRunRenderingManager::_is_forwarded_sub_agent_event(const base::Json& ev) {
  return is_literal_true(object_member(ev, "metadata"), kSubAgentEventMetadataKey);
}

bool AgentRunRenderingManager::_is_forwarded_sub_agent_terminal_event(const base::Json& ev) {
  if (!_is_forwarded_sub_agent_event(ev)) return false;
  const base::Json& kind = member(object_member(ev, "metadata"), "kind");
  const base::Json& source = base::py_truthy(kind) ? kind : member(ev, "event_type");
  return source.is_string() && is_final_kind(pytext::lower(source.get<std::string>()));
}

bool AgentRunRenderingManager::_is_final_event(const base::Json& ev) {
  if (_is_forwarded_sub_agent_event(ev)) return false;
  if (is_literal_true(ev, "is_final") || is_literal_true(ev, "final")) return true;
  const auto kind = _get_event_kind(ev);
  return kind && is_final_kind(*kind);
}

std::optional<std::string> AgentRunRenderingManager::_extract_content_string(const std::optional<base::Json>& event) {
  if (!event || !base::py_truthy(*event)) return std::nullopt;
  const base::Json& content = member(*event, "content");
  if (!base::py_truthy(content)) return std::nullopt;
  return _coerce_to_string(content);
}

base::Json AgentRunRenderingManager::build_initial_metadata(std::string_view agent_id, std::string_view message,
                                                            const base::Json& kwargs) const {
  base::Json meta = base::Json::object();
  meta["agent_id"] = std::string(agent_id);
  meta["agent_name"] = kwargs.is_object() && kwargs.contains("agent_name") ? kwargs["agent_name"]
                                                                          : base::Json(std::string(agent_id));
  meta["model"] = member(kwargs, "model");
  meta["request_id"] = nullptr;
  meta["run_id"] = nullptr;
  meta["input_message"] = std::string(message);
  return meta;
}

void AgentRunRenderingManager::_capture_request_id(const http::Response& stream_response, base::Json& meta,
                                                   RunMetadataListener& renderer) const {
  std::optional<std::string> id = stream_response.headers().get("x-request-id");
  if (!id || id->empty()) id = stream_response.headers().get("x-run-id");
  if (!id || id->empty()) return;
  meta["request_id"] = *id;
  if (!meta.contains("run_id") || meta["run_id"].is_null()) meta["run_id"] = *id;
  renderer.on_start(meta);
}

void AgentRunRenderingManager::_update_meta_with_run_id(const base::Json& ev, base::Json& meta,
                                                        RunMetadataListener& renderer) const {
  base::Json run_id = member(ev, "run_id");
  if (!base::py_truthy(run_id)) run_id = member(object_member(ev, "metadata"), "run_id");
  if (!base::py_truthy(run_id)) return;
  meta["run_id"] = run_id;
  renderer.on_start(meta);
}

void AgentRunRenderingManager::_handle_run_info_event(const base::Json& ev, base::Json& meta,
                                                      RunMetadataListener& renderer) const {
  if (const base::Json model = member(ev, "model"); base::py_truthy(model)) {
    meta["model"] = model;
    renderer.on_start(meta);
  }
  _update_meta_with_run_id(ev, meta, renderer);
}

std::optional<AgentRunRenderingManager::TextAndUsage> AgentRunRenderingManager::_handle_metadata_kind(
    const std::optional<std::string>& kind, const base::Json& ev, std::string final_text, base::Json stats_usage,
    base::Json& meta, RunMetadataListener& renderer) const {
  if (!kind) return std::nullopt;
  if (*kind == "artifact") return TextAndUsage{std::move(final_text), std::move(stats_usage)};
  if (*kind == "final_response") {
    if (!_is_forwarded_sub_agent_event(ev)) {
      _update_meta_with_run_id(ev, meta, renderer);
      if (const base::Json content = member(ev, "content"); base::py_truthy(content)) {
        final_text = _coerce_to_string(content);
      }
    }
    return TextAndUsage{std::move(final_text), std::move(stats_usage)};
  }
  if (*kind == "usage") {
    detail::merge_event_usage(ev, stats_usage);
    return TextAndUsage{std::move(final_text), std::move(stats_usage)};
  }
  if (*kind == "run_info") {
    _handle_run_info_event(ev, meta, renderer);
    return TextAndUsage{std::move(final_text), std::move(stats_usage)};
  }
  if (*kind == "error") {
    _update_meta_with_run_id(ev, meta, renderer);
    return TextAndUsage{std::move(final_text), std::move(stats_usage)};
  }
  return std::nullopt;
}

std::string _coerce_to_string(const base::Json& value) { return pytext::text_form(value); }

bool _has_visible_text(const base::Json& value) {
  return value.is_string() && !pytext::is_blank(value.get_ref<const std::string&>());
}

}  // namespace rovid_uve
