// A run stored on the platform printed to a console: its metadata, its
// token usage, then every stored streamed event as the debug panel the live
// renderer shows in its debug view, timed from the first event that carries
// a received time.
//
//   render_remote_sse_transcript(run, console, {.fallback_model = "gpt-4o"});
//
// Every value that comes from the platform (ids, status, type, model
// labels, counts) is escaped before it goes into the console markup.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "console/console.hpp"
#include "rovid_uve/models/agent_runs.hpp"

namespace rovid_uve {

struct RemoteTranscriptOptions {
  bool show_metadata = true;
  // Labels usage that carries no model identity (marked " (estimated)").
  std::optional<std::string> fallback_model;
};

void render_remote_sse_transcript(const RunWithOutput& run, console::Console& console,
                                  const RemoteTranscriptOptions& options = {});

// The same printing around one console, for library callers.
class RemoteSSETranscriptRenderer {
 public:
  // No console: a new one with default settings.
  explicit RemoteSSETranscriptRenderer(std::shared_ptr<console::Console> console = nullptr);

  const std::shared_ptr<console::Console>& console() const { return console_; }
  // Never passes a fallback model.
  void render(const RunWithOutput& run, bool show_metadata = true) const;

 private:
  std::shared_ptr<console::Console> console_;
};

namespace remote_transcript_detail {
// The received time of a stored event: "received_at" read as ISO 8601 (every
// "Z" as "+00:00"), else as YYYY-M-DTH:M:S.fZ; a time without an offset is
// UTC. Empty for anything else; never throws.
std::optional<base::DateTime> parse_event_received_timestamp(const base::Json& event) noexcept;
}  // namespace remote_transcript_detail

}  // namespace rovid_uve
