// The rows of the steps panel: from the live step tree, or from the step
// summaries a stored transcript keeps.
#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/icons.hpp"
#include "rovid_uve/utils/rendering/layout/detail/transcript_internal.hpp"

namespace rovid_uve::transcript_detail {

const base::Json& entry_of(const base::Json& mapping, std::string_view key) {
  static const base::Json none;
  if (!mapping.is_object()) return none;
  const auto it = mapping.find(key);
  return it == mapping.end() ? none : *it;
}

std::optional<std::string> _string_or_none(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  try {
    std::string text = base::pytext::strip(base::pytext::text_form(value));
    if (text.empty()) return std::nullopt;
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

ClampedNodes _apply_summary_window(const StepManager& steps, std::vector<Node> nodes, long long summary_window) {
  const auto get_label = [&steps](const std::string& step_id) -> std::string {
    const StepPtr step = steps.get(step_id);
    return step ? format_step_label(*step) : std::string();
  };
  const auto get_parent = [&steps](const std::string& step_id) -> std::optional<std::string> {
    const StepPtr step = steps.get(step_id);
    return step ? step->parent_id : std::nullopt;
  };
  return clamp_step_nodes(std::move(nodes), summary_window, get_label, get_parent);
}

bool _should_override_root_label(const base::Json& meta) {
  if (!meta.is_object() || meta.empty()) return false;
  return base::py_truthy(entry_of(meta, "agent_name")) || base::py_truthy(entry_of(meta, "agent_id"));
}

std::string _friendly_root_label(const base::Json& meta, const Step& step, const base::Json& fallback) {
  const std::optional<std::string> fallback_label = _string_or_none(fallback);
  const std::optional<std::string> raw_name = _string_or_none(entry_of(meta, "agent_name"));
  std::optional<std::string> agent_name;
  if (raw_name) agent_name = base::pytext::title(humanize_tool_name(raw_name));
  if (!agent_name) agent_name = fallback_label;
  const base::Json& id_value = entry_of(meta, "agent_id");
  const std::optional<std::string> agent_id =
      _string_or_none(base::py_truthy(id_value) ? id_value : base::Json(step.name));
  if (!agent_name) return agent_id ? *agent_id : std::string(ICON_AGENT);
  std::string label = std::string(ICON_AGENT) + " " + *agent_name;
  if (agent_id && *agent_id != *agent_name) label += " (" + *agent_id + ")";
  return label;
}

std::optional<TranscriptRow> _create_step_row(const StepManager& steps, const TranscriptGlyphs& glyphs,
                                              const base::Json& meta_payload, const std::string& step_id,
                                              const std::vector<bool>& branch_state,
                                              const std::optional<StepStatusOverrides>& step_status_overrides) {
  const StepPtr step = steps.get(step_id);
  if (!step) return std::nullopt;
  std::optional<std::string> label;
  if (branch_state.empty() && _should_override_root_label(meta_payload)) {
    const base::Json fallback = step->display_label ? base::Json(*step->display_label) : base::Json();
    label = _friendly_root_label(meta_payload, *step, fallback);
  }
  StepPresentation presentation = format_step(*step, {.glyphs = &glyphs, .label = label});
  if (step_status_overrides) {
    const auto it = step_status_overrides->find(step_id);
    if (it != step_status_overrides->end() && !it->second.empty()) presentation.status_text = it->second;
  }
  return TranscriptRow{build_connector_prefix(branch_state), std::move(presentation)};
}

std::optional<TranscriptRow> _create_query_hint_row(const TranscriptGlyphs& glyphs,
                                                    const std::optional<std::string>& query_text) {
  if (!query_text || query_text->empty()) return std::nullopt;
  return TranscriptRow{glyphs.query_prefix, StepPresentation{.step_id = "query", .title = *query_text}};
}

Rows _build_rows(const StepManager& steps, const TranscriptGlyphs& glyphs, const base::Json& meta_payload,
                 std::optional<long long> summary_window, const std::optional<std::string>& query_text,
                 const std::optional<StepStatusOverrides>& step_status_overrides) {
  std::vector<Node> nodes = steps.iter_tree();
  Rows result;
  if (summary_window && *summary_window > 0) {
    ClampedNodes clamped = _apply_summary_window(steps, std::move(nodes), *summary_window);
    nodes = std::move(clamped.nodes);
    result.header = std::move(clamped.header);
    result.footer = std::move(clamped.footer);
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    auto row = _create_step_row(steps, glyphs, meta_payload, nodes[i].step_id, nodes[i].branch_state,
                                step_status_overrides);
    if (!row) continue;
    result.rows.push_back(std::move(*row));
    if (i == 0) {
      if (auto hint = _create_query_hint_row(glyphs, query_text)) result.rows.push_back(std::move(*hint));
    }
  }
  return result;
}

Rows _rows_from_stored_steps(const base::Json& entries) {
  Rows result;
  std::size_t position = 0;
  for (const base::Json& entry : entries) {
    if (!entry.is_object()) throw base::ValueError("a stored transcript step is not a mapping");
    const base::Json& display_name = entry_of(entry, "display_name");
    const base::Json& name = entry_of(entry, "name");
    const std::string title = base::py_truthy(display_name) ? base::pytext::text_form(display_name)
                              : base::py_truthy(name)       ? base::pytext::text_form(name)
                                                            : std::string("Step");
    const base::Json& status = entry_of(entry, "status");
    const bool finished = status.is_string() && status.get_ref<const std::string&>() == "finished";
    StepPresentation presentation{.step_id = "stored-" + std::to_string(position++), .title = title};
    if (finished) {
      presentation.glyph = "\u2713";
      presentation.status_style = "green";
    }
    // The stored value is read as the duration badge reads it.
    presentation.duration_ms = duration_as_integer(entry_of(entry, "duration_ms"));
    result.rows.push_back(TranscriptRow{"  ", std::move(presentation)});
  }
  return result;
}

}  // namespace rovid_uve::transcript_detail
