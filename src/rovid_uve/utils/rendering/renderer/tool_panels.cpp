#include "rovid_uve/utils/rendering/renderer/tool_panels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "base/utf8.hpp"
#include "rovid_uve/utils/rendering/layout/panels.hpp"
#include "rovid_uve/utils/rendering/layout/progress.hpp"
#include "rovid_uve/utils/rendering/layout/transcript.hpp"
#include "rovid_uve/utils/rendering/renderer/detail/base_internal.hpp"
#include "rovid_uve/utils/rendering/renderer/detail/tool_panels_internal.hpp"

namespace rovid_uve {

namespace tool_panels_detail {

std::string json_text(const base::Json& value) { return base::dumps(value, {.indent = 2}); }

std::string plain_text(const base::Json& value) noexcept {
  try {
    return base::py_str(value);
  } catch (...) {
    try {
      return "<" + base::py_type_name(value) + ">";
    } catch (...) {
      return "<value>";
    }
  }
}

std::string args_block(const base::Json& args) {
  try {
    return "**Args:**\n```json\n" + json_text(args) + "\n```\n\n";
  } catch (const std::exception&) {
    return "**Args:**\n" + plain_text(args) + "\n\n";
  }
}

namespace {

std::string fenced(std::string_view prefix, const std::string& json) {
  std::string out(prefix);
  out += "```json\n";
  out += json;
  out += "\n```\n";
  return out;
}

std::string plain_block(std::string_view prefix, std::string_view text) {
  std::string out(prefix);
  out += text;
  out += '\n';
  return out;
}

bool looks_like_json(std::string_view text) {
  return (text.starts_with('{') && text.ends_with('}')) || (text.starts_with('[') && text.ends_with(']'));
}

std::string remove_all(std::string_view text, std::string_view what) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(what, pos)) != std::string_view::npos; pos = hit + what.size()) {
    out.append(text.substr(pos, hit - pos));
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string clean_sub_agent_prefix(std::string_view output, const std::optional<std::string>& tool_name) {
  if (!tool_name || tool_name->empty() || !is_delegation_tool(*tool_name)) return std::string(output);
  const std::string tag = "[" + stream_detail::extract_sub_agent_name(*tool_name) + "]";
  if (!output.starts_with(tag)) return std::string(output);
  return std::string(base::pytext::lstrip_view(output.substr(tag.size())));
}

std::string format_output_block(const base::Json& output_value, const std::optional<std::string>& tool_name,
                                std::string_view prefix) {
  if (output_value.is_object() || output_value.is_array()) {
    try {
      return fenced(prefix, json_text(output_value));
    } catch (const std::exception&) {
      return plain_block(prefix, plain_text(output_value));
    }
  }
  if (output_value.is_string()) {
    const std::string cleaned =
        clean_sub_agent_prefix(base::pytext::strip_view(output_value.get_ref<const std::string&>()), tool_name);
    if (looks_like_json(cleaned)) {
      try {
        return fenced(prefix, json_text(base::loads(cleaned)));
      } catch (const std::exception&) {
        return plain_block(prefix, cleaned);
      }
    }
    return plain_block(prefix, cleaned);
  }
  try {
    return plain_block(prefix, json_text(output_value));
  } catch (const std::exception&) {
    return plain_block(prefix, plain_text(output_value));
  }
}

std::string format_snapshot_duration(double dur) {
  if (std::isnan(dur)) return "<1ms";
  if (dur >= 1) {
    if (std::isinf(dur)) return "infs";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2fs", dur);
    return buffer;
  }
  const double ms = std::trunc(dur * 1000);
  if (!std::isfinite(ms) || ms <= 0) return "<1ms";
  return std::to_string(static_cast<long long>(ms)) + "ms";
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t cp = base::utf8::decode(text, pos);
    std::size_t end_of_break = pos;
    bool is_break = false;
    switch (cp) {
      case U'\r':
        if (pos < text.size() && text[pos] == '\n') end_of_break = pos + 1;
        is_break = true;
        break;
      case U'\n': case U'\v': case U'\f': case 0x1C: case 0x1D: case 0x1E:
      case 0x85: case 0x2028: case 0x2029:
        is_break = true;
        break;
      default:
        break;
    }
    if (!is_break) continue;
    lines.push_back(text.substr(start, at - start));
    start = pos = end_of_break;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

namespace {

// The byte offset after the first `count` characters.
std::size_t offset_of_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  while (count-- > 0 && pos < text.size()) base::utf8::decode(text, pos);
  return pos;
}

}  // namespace

std::string clamp_snapshot_body(const std::string& body_text, std::optional<int> max_lines,
                                std::optional<int> max_chars) {
  std::string body = body_text;
  if (max_lines && *max_lines > 0) {
    const auto lines = split_lines(body);
    const auto limit = static_cast<std::size_t>(*max_lines);
    if (lines.size() > limit) {
      std::string clamped;
      for (std::size_t i = 0; i < limit; ++i) {
        clamped.append(lines[i]);
        clamped += '\n';
      }
      clamped += kTruncatedLine;
      body = std::move(clamped);
    }
  }
  if (max_chars && *max_chars > 0) {
    const auto limit = static_cast<std::size_t>(*max_chars);
    if (base::utf8::length(body) > limit) {
      const std::size_t keep = limit > kTruncatedSuffixChars ? limit - kTruncatedSuffixChars : 0;
      body = body.substr(0, offset_of_chars(body, keep));
      body += kTruncatedSuffix;
    }
  }
  return body;
}

}  // namespace tool_panels_detail

namespace {

namespace panel_text = tool_panels_detail;

using renderer_detail::mapping_member;
using renderer_detail::member;

// The event's id when it is set, else the metadata's (null when absent).
base::Json pick_id(const base::Json& event, const base::Json& metadata, std::string_view key) {
  const base::Json& own = member(event, key);
  return base::py_truthy(own) ? own : member(metadata, key);
}

std::string id_text(const base::Json& id) { return id.is_null() ? "None" : base::pytext::text_form(id); }

std::optional<std::string> step_id_part(const base::Json& id) {
  if (id.is_null()) return std::nullopt;
  return base::pytext::text_form(id);
}

// A tool name as text; a name of another type is refused.
std::string name_text(const base::Json& name) {
  if (name.is_string()) return name.get<std::string>();
  throw base::TypeError("tool name must be a text, not " + base::py_type_name(name));
}

// A non-empty text member, else "".
std::string text_member(const base::Json& value, std::string_view key) {
  const base::Json& found = member(value, key);
  return found.is_string() ? found.get<std::string>() : std::string();
}

std::string step_kind(const std::string& tool_name) { return is_delegation_tool(tool_name) ? "delegate" : "tool"; }

}  // namespace

ToolPanelController::ToolPanelController(ToolPanelParts parts)
    : steps_(parts.steps),
      stream_processor_(parts.stream_processor),
      console_(std::move(parts.console)),
      cfg_(&parts.cfg),
      step_server_start_times_(parts.step_server_start_times),
      panel_output_prefix_(parts.output_prefix && !parts.output_prefix->empty() ? *parts.output_prefix
                                                                                  : std::string(OUTPUT_PREFIX)) {
  if (!console_) throw base::ValueError("ToolPanelController needs a console");
}

void ToolPanelController::update_console(std::shared_ptr<console::Console> console) {
  if (!console) throw base::ValueError("ToolPanelController needs a console");
  console_ = std::move(console);
}

void ToolPanelController::update_config(const RendererConfig& cfg) {
  own_cfg_ = std::make_unique<RendererConfig>(cfg);
  cfg_ = own_cfg_.get();
}

std::string ToolPanelController::session_id(std::string_view tool_name, const base::Json& task_id,
                                            const base::Json& context_id) {
  std::string sid = "tool_";
  sid += tool_name;
  sid += '_';
  sid += id_text(task_id);
  sid += '_';
  sid += id_text(context_id);
  return sid;
}

const ToolPanel* ToolPanelController::find_panel(const std::string& session_id) const {
  const auto it = panels_.find(session_id);
  return it == panels_.end() ? nullptr : &it->second;
}

ToolPanel* ToolPanelController::panel(const std::string& session_id) {
  const auto it = panels_.find(session_id);
  return it == panels_.end() ? nullptr : &it->second;
}

void ToolPanelController::handle_agent_step(const base::Json& event, const ToolCallParse& calls,
                                            const AgentStepOptions& options) {
  handle_agent_step(event, calls.tool_name, calls.tool_args, calls.tool_out, calls.tool_calls_info, options);
}

void ToolPanelController::handle_agent_step(const base::Json& event, const base::Json& tool_name,
                                            const base::Json& tool_args, const base::Json& /*tool_out*/,
                                            const std::vector<ToolCallInfo>& tool_calls_info,
                                            const AgentStepOptions& options) {
  const base::Json& metadata = mapping_member(event, "metadata");
  const base::Json task_id = pick_id(event, metadata, "task_id");
  const base::Json context_id = pick_id(event, metadata, "context_id");
  const base::Json& content = member(event, "content");

  if (base::py_truthy(tool_name)) {
    const std::string name = name_text(tool_name);
    ensure_tool_panel(name, tool_args, task_id, context_id);
    start_tool_step(task_id, context_id, name, tool_args, options.tracked_step);
  }
  process_additional_tool_calls(tool_calls_info, tool_name, task_id, context_id);

  const Completion done = detect_tool_completion(metadata, content);
  if (done.finished && !done.name.empty()) {
    finish_tool_panel(done.name, done.output, task_id, context_id);
    finish_tool_step(done.name, done.output, task_id, context_id, options.tracked_step);
    create_tool_snapshot(done.name, task_id, context_id);
  }
}

void ToolPanelController::finish_all_panels() {
  for (auto& [sid, meta] : panels_) {
    if (meta.status != "finished") meta.status = "finished";
  }
}

std::string ToolPanelController::ensure_tool_panel(const std::string& name, const base::Json& args,
                                                   const base::Json& task_id, const base::Json& context_id) {
  std::string sid = session_id(name, task_id, context_id);
  if (panels_.contains(sid)) return sid;
  ToolPanel meta;
  meta.title = format_tool_title(name);
  meta.status = "running";
  meta.started_at = monotonic_now();
  meta.server_started_at = stream_processor_.server_elapsed_time;
  const bool has_args = base::py_truthy(args);
  meta.args = has_args ? args : base::Json::object();
  meta.is_delegation = is_delegation_tool(name);
  if (has_args) meta.chunks.push_back(panel_text::args_block(args));
  panels_.emplace(sid, std::move(meta));
  panel_order_.push_back(sid);
  return sid;
}

void ToolPanelController::record_server_start(const StepPtr& step) {
  if (step && stream_processor_.server_elapsed_time) {
    step_server_start_times_[step->step_id] = *stream_processor_.server_elapsed_time;
  }
}

StepPtr ToolPanelController::start_tool_step(const base::Json& task_id, const base::Json& context_id,
                                             const std::string& tool_name, const base::Json& tool_args,
                                             const StepPtr& tracked_step) {
  if (tracked_step) return tracked_step;
  StepPtr step = create_step_for_tool_call(tool_name, tool_args, task_id, context_id);
  record_server_start(step);
  return step;
}

void ToolPanelController::process_additional_tool_calls(const std::vector<ToolCallInfo>& tool_calls_info,
                                                        const base::Json& tool_name, const base::Json& task_id,
                                                        const base::Json& context_id) {
  for (const ToolCallInfo& call : tool_calls_info) {
    if (!base::py_truthy(call.name) || call.name == tool_name) continue;
    const std::string name = name_text(call.name);
    ensure_tool_panel(name, call.args, task_id, context_id);
    record_server_start(create_step_for_tool_call(name, call.args, task_id, context_id));
  }
}

StepPtr ToolPanelController::create_step_for_tool_call(const std::string& call_name, const base::Json& call_args,
                                                       const base::Json& task_id, const base::Json& context_id) {
  return steps_.start_or_get({.task_id = step_id_part(task_id),
                              .context_id = step_id_part(context_id),
                              .kind = step_kind(call_name),
                              .name = call_name,
                              .args = call_args});
}

ToolPanelController::Completion ToolPanelController::detect_tool_completion(const base::Json& metadata,
                                                                           const base::Json& content) {
  const base::Json& tool_info = mapping_member(metadata, "tool_info");
  const std::string info_name = text_member(tool_info, "name");
  const base::Json& info_output = member(tool_info, "output");
  if (text_member(tool_info, "status") == "finished" && !info_name.empty()) {
    return {.finished = true, .name = info_name, .output = info_output};
  }
  if (content.is_string()) {
    const auto& text = content.get_ref<const std::string&>();
    if (text.starts_with("Completed ")) {
      std::string name = base::pytext::strip(panel_text::remove_all(text, "Completed "));
      if (!name.empty()) {
        const bool same_tool = member(tool_info, "name") == base::Json(name);
        return {.finished = true, .name = std::move(name), .output = same_tool ? info_output : base::Json(nullptr)};
      }
    }
  }
  if (text_member(metadata, "status") == "finished" && !info_name.empty()) {
    return {.finished = true, .name = info_name, .output = info_output};
  }
  return {};
}

void ToolPanelController::finish_tool_panel(const std::string& finished_tool_name,
                                            const base::Json& finished_tool_output, const base::Json& task_id,
                                            const base::Json& context_id) {
  const std::string sid = session_id(finished_tool_name, task_id, context_id);
  ToolPanel* meta = panel(sid);
  if (!meta) return;
  mark_panel_as_finished(*meta, sid);
  add_tool_output_to_panel(*meta, finished_tool_output, finished_tool_name);
}

void ToolPanelController::mark_panel_as_finished(ToolPanel& meta, const std::string& tool_sid) {
  if (meta.status != "finished") {
    meta.status = "finished";
    // The server's times when both ends are known, else the local clock
    // from opening to now.
    const double now = monotonic_now();
    const std::optional<double> server_end = stream_processor_.server_elapsed_time;
    const bool server_pair = meta.server_started_at && server_end;
    const double start = server_pair ? *meta.server_started_at : meta.started_at;
    const double end = server_pair ? *server_end : now;
    const double difference = end - start;
    meta.duration_seconds = difference > 0.0 ? difference : 0.0;
    meta.server_finished_at = server_end;
    meta.finished_at = now;
  }
  stream_processor_.current_event_finished_panels.insert(tool_sid);
}

void ToolPanelController::add_tool_output_to_panel(ToolPanel& meta, const base::Json& finished_tool_output,
                                                   const std::string& finished_tool_name) const {
  if (finished_tool_output.is_null()) return;
  meta.chunks.push_back(panel_text::format_output_block(finished_tool_output, finished_tool_name, panel_output_prefix_));
  meta.output = finished_tool_output;
}

void ToolPanelController::finish_tool_step(const std::string& finished_tool_name,
                                           const base::Json& finished_tool_output, const base::Json& task_id,
                                           const base::Json& context_id, const StepPtr& tracked_step) {
  if (tracked_step) return;
  const ToolPanel* meta = find_panel(session_id(finished_tool_name, task_id, context_id));
  steps_.finish({.task_id = step_id_part(task_id),
                 .context_id = step_id_part(context_id),
                 .kind = step_kind(finished_tool_name),
                 .name = finished_tool_name,
                 .output = finished_tool_output,
                 .duration_raw = meta ? meta->duration_seconds : std::nullopt});
}

bool ToolPanelController::should_create_snapshot(const std::string& tool_sid) const {
  if (!cfg_->append_finished_snapshots) return false;
  const ToolPanel* meta = find_panel(tool_sid);
  return !(meta && meta->snapshot_printed);
}

void ToolPanelController::create_tool_snapshot(const std::string& finished_tool_name, const base::Json& task_id,
                                               const base::Json& context_id) {
  const std::string sid = session_id(finished_tool_name, task_id, context_id);
  if (!should_create_snapshot(sid)) return;
  ToolPanel* meta = panel(sid);
  if (!meta) return;
  std::string title = meta->title.empty() ? finished_tool_name : meta->title;
  if (meta->duration_seconds) {
    title += panel_text::kDurationSeparator;
    title += panel_text::format_snapshot_duration(*meta->duration_seconds);
  }
  std::string body;
  for (const std::string& chunk : meta->chunks) body += chunk;
  body = panel_text::clamp_snapshot_body(body, cfg_->snapshot_max_lines, cfg_->snapshot_max_chars);
  const ZIDPanel snapshot = create_tool_panel(title, body.empty() ? std::string(panel_text::kNoOutput) : body, "finished",
                                              std::string(DEFAULT_TRANSCRIPT_THEME),
                                              is_delegation_tool(finished_tool_name));
  console_->print(snapshot);
  meta->snapshot_printed = true;
}

}  // namespace rovid_uve
