// The snapshot of one run, live or stored, and the final-result panel.
#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/utils/rendering/layout/detail/transcript_internal.hpp"
#include "rovid_uve/utils/rendering/layout/panels.hpp"

namespace rovid_uve {

namespace transcript_detail {

namespace {

std::string text_entry(const base::Json& mapping, std::string_view key) {
  const base::Json& value = entry_of(mapping, key);
  return base::py_truthy(value) ? base::pytext::text_form(value) : std::string();
}

// A mapping or [key, value] pairs as a new mapping; none when unreadable.
std::optional<base::Json> read_pairs(const base::Json& value) {
  if (value.is_object()) return value;
  if (!value.is_array()) return std::nullopt;
  base::Json out = base::Json::object();
  for (const base::Json& pair : value) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string()) return std::nullopt;
    out[pair[0].get_ref<const std::string&>()] = pair[1];
  }
  return out;
}

// Metadata values shown in the header are texts; others in their text form.
std::optional<std::string> as_label(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return value.get<std::string>();
  return base::pytext::text_form(value);
}

}  // namespace

StatePayload _resolve_state_payload(const TranscriptState& state, const base::Json& meta_override) {
  StatePayload payload;
  const bool override_meta = base::py_truthy(meta_override);
  if (const RendererState* renderer = state.renderer()) {
    payload.final_text = renderer->final_text;
    payload.buffered_text = renderer->buffer.render();
    if (renderer->events.is_array()) payload.events = renderer->events;
    payload.meta = normalise_meta_payload(override_meta ? meta_override : renderer->meta);
    if (renderer->final_duration_text) payload.duration_text = *renderer->final_duration_text;
    return payload;
  }
  const base::Json& mapping = state.value();
  payload.final_text = text_entry(mapping, "final_text");
  payload.buffered_text = text_entry(mapping, "buffer_text");
  const base::Json& events = entry_of(mapping, "events");
  if (events.is_array()) {
    payload.events = events;
  } else if (!events.is_null()) {
    throw base::ValueError("the events of a transcript state are not a list");
  }
  payload.meta = normalise_meta_payload(override_meta ? meta_override : entry_of(mapping, "meta"));
  payload.duration_text = entry_of(mapping, "final_duration_text");
  return payload;
}

std::optional<std::string> _friendly_agent_label(const base::Json& meta) {
  if (const auto raw_name = _string_or_none(entry_of(meta, "agent_name"))) return humanize_tool_name(raw_name);
  return _string_or_none(entry_of(meta, "agent_id"));
}

}  // namespace transcript_detail

using transcript_detail::entry_of;

base::Json normalise_meta_payload(const base::Json& meta) {
  if (!base::py_truthy(meta)) return base::Json::object();
  return transcript_detail::read_pairs(meta).value_or(base::Json::object());
}

std::optional<std::string> extract_query_from_meta(const base::Json& meta) {
  if (!base::py_truthy(meta)) return std::nullopt;
  const auto payload = transcript_detail::read_pairs(meta);
  if (!payload) throw base::ValueError("metadata is neither a mapping nor key/value pairs");
  const base::Json* candidate = nullptr;
  for (std::string_view key : {"input_message", "query", "message"}) {
    if (base::py_truthy(entry_of(*payload, key))) {
      candidate = &entry_of(*payload, key);
      break;
    }
  }
  if (!candidate) candidate = &entry_of(entry_of(*payload, "meta"), "input_message");
  if (candidate->is_string()) {
    std::string trimmed = base::pytext::strip(candidate->get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
  }
  if (!base::py_truthy(*candidate)) return std::nullopt;
  return base::pytext::text_form(*candidate);
}

std::string format_final_panel_title(const TranscriptState& state, const std::string& base_title) {
  base::Json duration;
  if (const RendererState* renderer = state.renderer()) {
    if (renderer->final_duration_text) duration = *renderer->final_duration_text;
  } else {
    duration = entry_of(state.value(), "final_duration_text");
  }
  if (!base::py_truthy(duration)) return base_title;
  return base_title + " \u00b7 " + base::pytext::text_form(duration);
}

FinalPanelPtr build_final_panel(const TranscriptState& state, const FinalPanelOptions& options) {
  std::string body;
  if (const RendererState* renderer = state.renderer()) {
    body = !renderer->final_text.empty() ? renderer->final_text : renderer->buffer.render();
  } else if (state.value().is_object()) {
    const std::string final_text = transcript_detail::text_entry(state.value(), "final_text");
    body = !final_text.empty() ? final_text : transcript_detail::text_entry(state.value(), "buffer_text");
  }
  body = base::pytext::strip(body);
  if (body.empty()) return nullptr;
  const std::string title =
      options.title && !options.title->empty() ? *options.title : format_final_panel_title(state);
  return std::make_shared<const ZIDPanel>(create_final_panel(body, title, options.theme));
}

bool render_final_panel(console::Console& console, const TranscriptState& state, const FinalPanelOptions& options) {
  const FinalPanelPtr panel = build_final_panel(state, options);
  if (!panel) return false;
  console.print(*panel);
  console.line();
  return true;
}

TranscriptSnapshot build_transcript_snapshot(const TranscriptState& state, const StepManager& steps,
                                             const SnapshotOptions& options) {
  using namespace transcript_detail;
  const TranscriptGlyphs glyphs = options.glyphs.value_or(TranscriptGlyphs{});
  StatePayload payload = _resolve_state_payload(state, options.meta);
  const std::optional<std::string> query = options.query_text && !options.query_text->empty()
                                               ? options.query_text
                                               : extract_query_from_meta(payload.meta);
  Rows rows = _build_rows(steps, glyphs, payload.meta, options.summary_window, query, options.step_status_overrides);
  if (rows.rows.empty()) {
    const base::Json& stored = entry_of(payload.meta, "transcript_steps");
    if (stored.is_array() && !stored.empty()) rows = _rows_from_stored_steps(stored);
  }
  FinalPanelPtr final_panel;
  if (state.renderer()) {
    final_panel = build_final_panel(state, {.theme = options.theme});
  } else {
    base::Json panel_state = base::Json::object();
    panel_state["final_text"] = payload.final_text;
    panel_state["buffer_text"] = payload.buffered_text;
    panel_state["final_duration_text"] = payload.duration_text;
    final_panel = build_final_panel(TranscriptState(std::move(panel_state)), {.theme = options.theme});
  }
  TranscriptSnapshot snapshot;
  snapshot.rows = std::move(rows.rows);
  snapshot.final_panel = std::move(final_panel);
  snapshot.events = std::move(payload.events);
  snapshot.agent_label = _friendly_agent_label(payload.meta);
  snapshot.model_label = as_label(entry_of(payload.meta, "model"));
  snapshot.run_id = as_label(entry_of(payload.meta, "run_id"));
  snapshot.query_text = query;
  snapshot.duration_text = as_label(payload.duration_text);
  snapshot.window_header = std::move(rows.header);
  snapshot.window_footer = std::move(rows.footer);
  return snapshot;
}

}  // namespace rovid_uve
