#include "rovid_uve/utils/rendering/viewer/presenter.hpp"

#include <cstdio>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/utils/rendering/renderer/debug.hpp"
#include "rovid_uve/utils/rendering/renderer/detail/debug_internal.hpp"
#include "rovid_uve/utils/rendering/viewer/detail/presenter_internal.hpp"

namespace rovid_uve {

namespace viewer_detail {
namespace {

using base::Json;

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Json value_or_null(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value ? *value : Json(nullptr);
}

bool is_set(const Json* value) { return value && base::py_truthy(*value); }

}  // namespace

RendererState build_renderer_state(const ViewerContext& ctx) {
  RendererState state;
  state.meta = ctx.meta.is_object() ? ctx.meta : Json::object();
  const std::string final_text = base::pytext::strip(ctx.final_output);
  const std::string fallback = base::pytext::strip(ctx.default_output);
  if (!final_text.empty()) {
    state.final_text = final_text;
  } else if (!fallback.empty()) {
    state.final_text = fallback;
    state.buffer.append(fallback);
  }
  if (auto duration = extract_final_duration(ctx.events)) state.final_duration_text = std::move(duration);
  state.events = Json::array();
  for (const auto& event : ctx.events) state.events.push_back(event);
  return state;
}

std::optional<std::string> extract_final_duration(const std::vector<Json>& events) {
  for (const auto& event : events) {
    const Json* metadata = member(event, "metadata");
    // A metadata value that is no mapping reads as an empty one.
    if (!metadata || !metadata->is_object()) continue;
    const Json* kind = member(*metadata, "kind");
    if (!kind || *kind != "final_response") continue;
    const Json* time = member(*metadata, "time");
    if (!time || !time->is_number()) continue;
    char text[64];
    std::snprintf(text, sizeof text, "%.2fs", time->get<double>());
    return std::string(text);
  }
  return std::nullopt;
}

std::optional<Json> coerce_step_event(const Json& event) {
  const Json* metadata = member(event, "metadata");
  if (!metadata || !metadata->is_object()) return std::nullopt;
  const Json* step_id = member(*metadata, "step_id");
  if (!step_id || !step_id->is_string()) return std::nullopt;
  Json payload = Json::object();
  payload["metadata"] = *metadata;
  for (const char* key : {"status", "task_state", "content", "task_id", "context_id"}) {
    payload[key] = value_or_null(event, key);
  }
  return payload;
}

std::unique_ptr<StepManager> build_steps_from_events(const std::vector<Json>& events) {
  auto steps = std::make_unique<StepManager>();
  for (const auto& event : events) {
    auto payload = coerce_step_event(event);
    if (!payload) continue;
    try {
      steps->apply_event(std::move(*payload));
    } catch (const base::ValueError&) {
      // The tree refuses events without usable metadata or step id.
    }
  }
  return steps;
}

std::optional<std::string> extract_query_from_manifest(const ViewerContext& ctx) {
  const Json* candidate = member(ctx.manifest_entry, "input_message");
  if (!is_set(candidate)) candidate = member(ctx.meta, "input_message");
  if (!is_set(candidate)) candidate = member(ctx.meta, "query");
  if (!candidate || !candidate->is_string()) return std::nullopt;
  const auto& text = candidate->get_ref<const std::string&>();
  if (base::pytext::is_blank(text)) return std::nullopt;
  return base::pytext::strip(text);
}

Json merge_meta(const ViewerContext& ctx) {
  Json merged = ctx.meta.is_object() ? ctx.meta : Json::object();
  for (const char* key : {"agent_name", "agent_id", "model", "run_id", "input_message"}) {
    const Json* value = member(ctx.manifest_entry, key);
    if (is_set(value) && !merged.contains(key)) merged[key] = *value;
  }
  return merged;
}

}  // namespace viewer_detail

std::pair<TranscriptSnapshot, RendererState> prepare_viewer_snapshot(
    const ViewerContext& ctx, const std::optional<TranscriptGlyphs>& glyphs, std::string_view theme) {
  namespace d = viewer_detail;
  auto state = d::build_renderer_state(ctx);
  const auto steps = d::build_steps_from_events(ctx.events);
  auto query = d::extract_query_from_manifest(ctx);
  auto merged = d::merge_meta(ctx);
  TranscriptSnapshot snapshot = build_transcript_snapshot(
      state, *steps,
      {.glyphs = glyphs, .query_text = std::move(query), .meta = std::move(merged), .theme = std::string(theme)});
  return {std::move(snapshot), std::move(state)};
}

TranscriptSnapshot render_post_run_view(console::Console& console, const ViewerContext& ctx,
                                        const ViewerOptions& options) {
  auto [snapshot, state] = prepare_viewer_snapshot(ctx, options.glyphs, options.theme);
  render_transcript_view(console, snapshot, options.theme);
  return std::move(snapshot);
}

void render_transcript_view(console::Console& console, const TranscriptSnapshot& snapshot, std::string_view theme) {
  const TranscriptView view = build_transcript_view(snapshot, theme);
  for (const auto* part : {&view.header, &view.body}) {
    for (const auto& renderable : *part) {
      console.print(*renderable);
      console.line();
    }
  }
}

void render_transcript_events(console::Console& console, const std::vector<base::Json>& events) {
  if (events.empty()) {
    console.print("[dim]No SSE events were captured for this run.[/dim]");
    console.line();
    return;
  }
  console.print("[bold]Transcript Events[/bold]");
  console.print(debug_detail::events_rule_markup());
  render_debug_event_stream(events, console, [](const base::Json& event) -> std::optional<base::DateTime> {
    if (!event.is_object()) return std::nullopt;
    const auto it = event.find("received_at");
    return it == event.end() ? std::nullopt : coerce_received_at(*it);
  });
  console.line();
}

}  // namespace rovid_uve
