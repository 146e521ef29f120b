// The records of a run's step tree: one Step per tool call, delegation,
// agent step or thinking step, and the RunStats of a whole run.
//
// Both are plain mutable records: every field may be read and written
// directly, and neither checks what is written into it. Local times are
// readings of a monotonic clock in seconds (only their differences mean
// anything); server times are seconds on the server's clock, as the events
// carry them; durations are whole milliseconds.
//
// The monotonic clock is the process's steady clock unless a test replaces
// it through monotonic_clock() (base::ScopedOverride puts it back):
//
//   base::ScopedOverride clock(rovid_uve::monotonic_clock(), rovid_uve::MonotonicClock([] { return 5.0; }));
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace rovid_uve {

// Seconds of a monotonic clock.
using MonotonicClock = std::function<double()>;

// The process-wide clock that new records and finish() read; replaceable.
MonotonicClock& monotonic_clock();

// The current reading of monotonic_clock().
double monotonic_now();

// Options of Step::finish.
struct FinishOptions {
  // Where the duration came from; wins over the step's recorded source.
  std::optional<std::string> source;
  // The clock reading to time the step against; monotonic_now() when unset.
  std::optional<double> now;
};

struct Step {
  std::string step_id;
  std::string kind;
  std::string name;
  // "running", "finished", "failed" or "stopped".
  std::string status = "running";
  // The tool call's arguments: a JSON object.
  base::Json args = base::Json::object();
  std::string output;
  std::optional<std::string> parent_id;
  std::optional<std::string> task_id;
  std::optional<std::string> context_id;
  // Local start time: the clock's reading when the record was made.
  double started_at = monotonic_now();
  std::optional<std::int64_t> duration_ms;
  // "provided", "monotonic", "metadata", "argument", "timeline", ...
  std::optional<std::string> duration_source;
  // A ready label that views show instead of the one they would build.
  std::optional<std::string> display_label;
  // Reserved; nothing reads or writes it.
  std::optional<std::string> status_icon;
  std::optional<std::string> failure_reason;
  // A child of this step failed.
  bool branch_failed = false;
  // A tool call that runs beside another one of the same task and context.
  bool is_parallel = false;
  std::optional<double> server_started_at;
  std::optional<double> server_finished_at;
  // Closed at the end of a run without a known duration.
  bool duration_unknown = false;
  // A copy of the metadata of the latest event applied to the step.
  base::Json metadata = base::Json::object();

  // Records the duration and sets the status to "finished". A raw duration
  // that is a number (booleans count as 0 and 1) above 0 gives its whole
  // milliseconds, halves to even, with the source "provided" unless one is
  // given or already recorded; anything else (absent, text, 0, negative,
  // not a number, infinite) times the step from started_at, truncated toward
  // zero, with the source "monotonic" on the same terms.
  void finish(const base::Json& duration_raw = nullptr, const FinishOptions& options = {});
};

using StepPtr = std::shared_ptr<Step>;

struct RunStats {
  double started_at = monotonic_now();
  std::optional<double> finished_at;
  // Token counts and the like: a JSON object.
  base::Json usage = base::Json::object();

  // Sets finished_at to the clock's reading now.
  void stop();
  // finished_at - started_at rounded to hundredths (halves to even on the
  // exact value); none while the run is not finished. Not clamped.
  std::optional<double> duration_s() const;
};

}  // namespace rovid_uve
