// Raw streamed run events as debug panels: one panel per event, titled with
// the event's kind, its status, the time it was received (in local time,
// with the UTC offset) and the seconds since the stream's first event, and
// holding the whole event as pretty JSON in which JSON texts nested inside
// string fields are decoded and shown as structure.
//
//   render_debug_event(event, console, {.received_ts = now, .baseline_ts = first});
//   render_debug_event_stream(stored, console, [](const Json& e) { ... });
//
// Event values reach the console as plain text (titles) or inside a fenced
// code block (bodies), never as console markup.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "console/console.hpp"
#include "console/io.hpp"

namespace rovid_uve {

struct DebugEventOptions {
  // When the client received the event; without it the event's own
  // "timestamp" (top level, else in its metadata) is used.
  std::optional<base::DateTime> received_ts;
  // Where elapsed seconds count from.
  std::optional<base::DateTime> baseline_ts;
  // Where the "Debug error: ..." line goes when a panel cannot be drawn
  // (the process's output stream unless given).
  std::shared_ptr<console::IOStreams> io;
};

// Prints one debug panel. Never throws for an ordinary error: it writes
// "Debug error: <message>" to the output stream instead (and gives up
// quietly when that stream fails too).
void render_debug_event(const base::Json& event, console::Console& console, const DebugEventOptions& options = {});

using TimestampResolver = std::function<std::optional<base::DateTime>(const base::Json& event)>;

// Prints one panel per event; the first resolved time is the baseline for
// the rest. An error for one event prints a red "Debug stream error: ..."
// line and the loop goes on.
void render_debug_event_stream(const std::vector<base::Json>& events, console::Console& console,
                               const TimestampResolver& resolve_timestamp);

}  // namespace rovid_uve
