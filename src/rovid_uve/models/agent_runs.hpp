// An agent's run history as the platform returns it (run summaries, pages of
// runs, one run with its stored event stream) and the structured result of
// one run that the SDK hands to its callers (answer text, token usage,
// executed steps, raw events).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "console/io.hpp"
#include "rovid_uve/models/_fields.hpp"

namespace rovid_uve {

// --- run history -------------------------------------------------------------

// The status of a run: one of kRunStatuses.
using RunStatus = std::string;
inline constexpr auto kRunStatuses = std::to_array<std::string_view>({
    "started", "success", "failed", "cancelled", "aborted", "unavailable"});
bool is_run_status(std::string_view text) noexcept;

// One stored event of a run's event stream: a JSON object, kept as sent.
using RunOutputChunk = base::Json;

inline constexpr auto kRunTypes = std::to_array<std::string_view>({"manual", "schedule"});

// "—" (U+2014): what the display operations give when there is nothing to show.
inline constexpr std::string_view kNoValue = "\u2014";

// One run of the history, with its metadata and none of its events.
struct RunSummary {
  std::string id;        // UUID, 36 lower-case characters
  std::string agent_id;  // UUID
  std::string run_type;  // "manual" or "schedule"
  std::optional<std::string> schedule_id;  // UUID
  RunStatus status;
  base::DateTime started_at;
  std::optional<base::DateTime> completed_at;
  std::optional<std::string> input;
  std::optional<base::Json> config;  // JSON object
  base::DateTime created_at;
  base::DateTime updated_at;

  FieldsSet model_fields_set;

  // Validates a JSON object. A completed_at earlier than started_at fails
  // with "completed_at must be after started_at".
  static RunSummary from_json(const base::Json& source);

  // completed_at - started_at, or empty while the run has not completed.
  // TypeError when one of the two has an offset and the other none.
  std::optional<std::chrono::microseconds> duration() const;
  // HH:MM:SS of the whole seconds (hours unbounded, floor division for
  // negative spans); "—" without a duration.
  std::string duration_formatted() const;
  // The input with white-space runs folded to single spaces, cut to
  // max_length characters plus "…"; "—" for no or empty input.
  std::string input_preview(std::int64_t max_length = 120) const;
};

// One run with its complete stored event stream and its token usage.
struct RunWithOutput : RunSummary {
  std::vector<RunOutputChunk> output;       // never null: null becomes []
  std::optional<base::Json> total_usage;    // "Run-level aggregate token usage returned by the platform."
  std::optional<std::vector<base::Json>> model_usage;  // "Model-level usage rows grouped by sanitized runtime model identity."

  static RunWithOutput from_json(const base::Json& source);
};

// One page of run summaries.
struct RunsPage {
  std::vector<RunSummary> data;
  std::int64_t total = 0;  // >= 0
  std::int64_t page = 1;   // >= 1
  std::int64_t limit = 1;  // 1..100
  bool has_next = false;
  bool has_prev = false;

  FieldsSet model_fields_set;

  // Validates a JSON object; elements of "data" are validated as summaries.
  // With every field valid, has_next with page * limit >= total fails with
  // "has_next inconsistency: page * limit must be < total when has_next is True".
  static RunsPage from_json(const base::Json& source);
  // The same checks for built summaries (which are not validated again).
  static RunsPage create(std::vector<RunSummary> data, std::int64_t total, std::int64_t page,
                         std::int64_t limit, bool has_next, bool has_prev);
};

// HH:MM:SS of a span's whole seconds (truncated toward zero, then floor
// division): 26:03:04, 100:00:00, -1:58:30.
std::string format_hms(std::chrono::microseconds span);

// --- run result ----------------------------------------------------------------

// Token counters of a run or of one step.
struct TokenUsage {
  std::int64_t input_tokens;
  std::int64_t output_tokens;
  std::int64_t total_tokens = 0;
  std::int64_t cache_read_tokens = 0;
  std::int64_t audio_tokens = 0;
  std::int64_t reasoning_tokens = 0;

  // A total of 0 becomes input + output (once, here).
  TokenUsage(std::int64_t input_tokens, std::int64_t output_tokens, std::int64_t total_tokens = 0,
             std::int64_t cache_read_tokens = 0, std::int64_t audio_tokens = 0,
             std::int64_t reasoning_tokens = 0);

  // input_tokens - cache_read_tokens, not clamped.
  std::int64_t effective_input_tokens() const noexcept { return input_tokens - cache_read_tokens; }
  // cache_read / input * 100; 0.0 without input tokens.
  double cache_hit_rate() const noexcept;

  friend bool operator==(const TokenUsage&, const TokenUsage&) = default;
  // TokenUsage(input_tokens=10, output_tokens=5, total_tokens=15, ...)
  std::string repr() const;
};

// One executed step of a run.
struct ExecutionStep {
  std::string step_id;
  std::string kind;    // "agent_step", "agent_thinking_step", "tool_call", ...
  std::string status;  // "running", "finished", ...
  double duration_seconds = 0.0;
  std::optional<TokenUsage> usage;
  std::optional<std::string> tool_name;
  std::optional<base::Json> tool_args;
  std::optional<std::string> tool_output;
  std::optional<double> tool_execution_time;

  friend bool operator==(const ExecutionStep&, const ExecutionStep&) = default;
  std::string repr() const;
};

// The complete result of one run. Its text form is `text`.
struct AgentRunResult {
  std::string text;
  TokenUsage usage;
  std::vector<ExecutionStep> steps{};
  std::vector<std::string> execution_tree{};
  std::vector<base::Json> events{};
  std::string agent_name{};
  std::string model{};
  std::string run_id{};
  std::string request_id{};  // from the "x-request-id" header
  double duration_seconds = 0.0;
  std::string created_at{};

  std::int64_t total_tokens() const noexcept { return usage.total_tokens; }
  std::int64_t cache_read_tokens() const noexcept { return usage.cache_read_tokens; }
  std::int64_t effective_input_tokens() const noexcept { return usage.effective_input_tokens(); }
  double cache_hit_rate() const noexcept { return usage.cache_hit_rate(); }

  const std::string& str() const noexcept { return text; }
  std::string repr() const;
  friend bool operator==(const AgentRunResult&, const AgentRunResult&) = default;

  // Dumps the raw events for debugging: a header, then per examined event
  // "[Event i] Type: T", a rule and the event as indented JSON, then closing
  // lines. `limit` (null or 0: all) bounds the events examined; `event_filter`
  // (null or empty: none) keeps events whose type, nested event_type or
  // metadata kind equals it. Written to the output stream of `io`, or of
  // the process's IOStreams when null.
  void print_events(std::optional<std::int64_t> limit = std::nullopt,
                    std::optional<std::string> event_filter = std::nullopt,
                    std::shared_ptr<console::IOStreams> io = nullptr) const;

  // The parts of print_events.
  void print_event_header(std::optional<std::int64_t> limit,
                          const std::optional<std::string>& event_filter, std::ostream& out) const;
  // "type" when not empty, else "direct_event" when "event_type" is not
  // empty, else "unknown". AttributeError for an event that is no mapping.
  static std::string get_event_type(const base::Json& event);
  static bool matches_filter(const base::Json& event, std::string_view event_type,
                             std::string_view event_filter);
};

std::ostream& operator<<(std::ostream& out, const AgentRunResult& result);

}  // namespace rovid_uve
