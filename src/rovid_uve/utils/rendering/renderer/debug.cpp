#include "rovid_uve/utils/rendering/renderer/debug.hpp"

#include <cstdio>
#include <ctime>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "console/markdown.hpp"
#include "console/markup.hpp"
#include "console/style.hpp"
#include "rovid_uve/branding.hpp"
#include "rovid_uve/utils/datetime_helpers.hpp"
#include "rovid_uve/utils/rendering/renderer/detail/debug_internal.hpp"

namespace rovid_uve {

namespace debug_detail {
namespace {

using base::DateTime;
using base::Json;

// A time without an offset is read as UTC (the clock reading stays).
DateTime as_aware(const DateTime& dt) { return dt.is_aware() ? dt : dt.with_offset(DateTime::Micros{0}); }

const Json& metadata_of(const Json& event) {
  static const Json empty = Json::object();
  if (!event.is_object()) {
    throw base::AttributeError("'" + base::py_type_name(event) + "' object has no attribute 'get'");
  }
  const auto it = event.find("metadata");
  if (it == event.end() || !base::py_truthy(*it)) return empty;
  if (!it->is_object()) {
    throw base::AttributeError("'" + base::py_type_name(*it) + "' object has no attribute 'get'");
  }
  return *it;
}

const Json* member(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Nested JSON texts decode to at most this depth in all; deeper ones stay text.
constexpr int kMaxDejsonDepth = 256;

Json dejson(const Json& obj, int depth) {
  if (depth > kMaxDejsonDepth) return obj;
  if (obj.is_object()) {
    Json out = Json::object();
    for (const auto& [key, value] : obj.items()) out[key] = dejson(value, depth + 1);
    return out;
  }
  if (obj.is_array()) {
    Json out = Json::array();
    for (const auto& value : obj) out.push_back(dejson(value, depth + 1));
    return out;
  }
  if (obj.is_string()) {
    const std::string_view stripped = base::pytext::strip_view(obj.get_ref<const std::string&>());
    const bool looks_like_json = stripped.size() >= 2 && ((stripped.front() == '{' && stripped.back() == '}') ||
                                                          (stripped.front() == '[' && stripped.back() == ']'));
    if (!looks_like_json) return obj;
    try {
      return dejson(base::loads(stripped), depth + 1);
    } catch (const base::Exception&) {
      return obj;
    }
  }
  return obj;
}

}  // namespace

std::optional<DateTime> parse_event_timestamp(const Json& event, const std::optional<DateTime>& received_ts) {
  if (received_ts) return as_aware(*received_ts);
  const Json* top = event.is_object() ? member(event, "timestamp") : nullptr;
  if (top && base::py_truthy(*top)) return coerce_datetime(*top);
  const Json& metadata = metadata_of(event);
  const Json* nested = member(metadata, "timestamp");
  return nested ? coerce_datetime(*nested) : std::nullopt;
}

std::pair<double, std::string> calculate_relative_time(const std::optional<DateTime>& event_ts,
                                                       const std::optional<DateTime>& baseline_ts) {
  double rel = 0.0;
  if (!event_ts) return {rel, format_timestamp_for_display(DateTime::now_utc())};
  if (baseline_ts) {
    const auto span = as_aware(*event_ts) - as_aware(*baseline_ts);
    rel = std::max(0.0, static_cast<double>(span.count()) / 1e6);
  }
  return {rel, format_timestamp_for_display(*event_ts)};
}

std::string format_timestamp_for_display(const DateTime& dt) {
  const auto micros = as_aware(dt).unix_time().count();
  auto seconds = micros / 1'000'000;
  auto fraction = micros % 1'000'000;
  if (fraction < 0) {
    fraction += 1'000'000;
    --seconds;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  const long offset = local.tm_gmtoff;
  const long magnitude = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d %c%02ld:%02ld", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(fraction / 1000), offset < 0 ? '-' : '+', magnitude / 3600, magnitude % 3600 / 60);
  return text;
}

std::pair<std::string, std::optional<std::string>> get_event_metadata(const Json& event) {
  const Json& metadata = metadata_of(event);
  std::string kind = "event";
  if (const Json* value = member(metadata, "kind"); value && base::py_truthy(*value)) {
    // A kind that is a mapping or a list has no border colour to look up.
    if (value->is_structured()) throw base::TypeError("unhashable type: '" + base::py_type_name(*value) + "'");
    kind = base::pytext::text_form(*value);
  }
  const Json* status = member(event, "status");
  if (!status || !base::py_truthy(*status)) status = member(metadata, "status");
  if (!status || status->is_null()) return {kind, std::nullopt};
  return {kind, base::pytext::text_form(*status)};
}

std::string build_debug_title(const std::string& sse_kind, const std::optional<std::string>& status_str,
                              const std::string& ts_ms, double rel) {
  std::string title = "SSE: " + sse_kind;
  if (status_str && !status_str->empty()) title += " \u2014 " + *status_str;
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, " (+%.2fs)", rel);
  return title + " @ " + ts_ms + seconds;
}

Json dejson_value(const Json& obj) { return dejson(obj, 0); }

std::string format_event_json(const Json& event) {
  try {
    return base::dumps(dejson_value(event), {.indent = 2, .ensure_ascii = false});
  } catch (const base::Exception&) {
    return base::pytext::text_form(event);
  }
}

std::string get_border_color(const std::string& sse_kind) {
  if (sse_kind == "agent_step") return std::string(PRIMARY);
  if (sse_kind == "content" || sse_kind == "final_response") return std::string(SUCCESS);
  if (sse_kind == "status") return std::string(WARNING);
  return "grey42";
}

ZIDPanel create_debug_panel(const std::string& title, const std::string& event_json, const std::string& border) {
  console::Markdown body("```json\n" + event_json + "\n```", {.code_theme = "monokai"});
  // The title is shown as it is: event values are never read as markup.
  return ZIDPanel(std::move(body), {.title = console::Text(title), .border_style = console::Style::parse(border)});
}

}  // namespace debug_detail

void render_debug_event(const base::Json& event, console::Console& console, const DebugEventOptions& options) {
  namespace d = debug_detail;
  try {
    const auto event_ts = d::parse_event_timestamp(event, options.received_ts);
    const auto [rel, ts_ms] = d::calculate_relative_time(event_ts, options.baseline_ts);
    const auto [sse_kind, status_str] = d::get_event_metadata(event);
    const std::string title = d::build_debug_title(sse_kind, status_str, ts_ms, rel);
    const std::string event_json = d::format_event_json(event);
    const std::string border = d::get_border_color(sse_kind);
    console.print(d::create_debug_panel(title, event_json, border));
  } catch (const std::exception& error) {
    const auto io = options.io ? options.io : console::process_io();
    try {
      io->out() << "Debug error: " << error.what() << "\n";
      io->out().flush();
    } catch (const std::exception&) {
      // The stream that refused the panel may refuse the report too.
    }
  }
}

void render_debug_event_stream(const std::vector<base::Json>& events, console::Console& console,
                               const TimestampResolver& resolve_timestamp) {
  std::optional<base::DateTime> baseline;
  for (const auto& event : events) {
    try {
      const auto received_ts = resolve_timestamp(event);
      if (!baseline && received_ts) baseline = received_ts;
      render_debug_event(event, console, {.received_ts = received_ts, .baseline_ts = baseline});
    } catch (const std::exception& error) {
      console.print("[red]Debug stream error: " + console::escape(error.what()) + "[/red]");
    }
  }
}

}  // namespace rovid_uve
