// The steps of a debug panel, open to their tests.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "rovid_uve/rich_components.hpp"

namespace rovid_uve::debug_detail {

std::optional<base::DateTime> parse_event_timestamp(const base::Json& event,
                                                    const std::optional<base::DateTime>& received_ts = std::nullopt);
// (seconds since the baseline, clamped at 0, and the displayed time); the
// current time is shown when the event has none.
std::pair<double, std::string> calculate_relative_time(const std::optional<base::DateTime>& event_ts,
                                                       const std::optional<base::DateTime>& baseline_ts);
// HH:MM:SS.mmm +HH:MM in the machine's local zone (TZ as set).
std::string format_timestamp_for_display(const base::DateTime& dt);
// (kind, status); kind "event" when missing or empty.
std::pair<std::string, std::optional<std::string>> get_event_metadata(const base::Json& event);
std::string build_debug_title(const std::string& sse_kind, const std::optional<std::string>& status_str,
                              const std::string& ts_ms, double rel);
std::string format_event_json(const base::Json& event);
base::Json dejson_value(const base::Json& obj);
std::string get_border_color(const std::string& sse_kind);
// The dim rule of 56 "─" that views print under the heading of a sequence
// of debug panels.
inline std::string events_rule_markup() {
  std::string rule = "[dim]";
  for (int i = 0; i < 56; ++i) rule += "\u2500";
  return rule + "[/dim]";
}

ZIDPanel create_debug_panel(const std::string& title, const std::string& event_json, const std::string& border);

}  // namespace rovid_uve::debug_detail
