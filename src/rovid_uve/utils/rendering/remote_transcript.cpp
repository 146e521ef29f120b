#include "rovid_uve/utils/rendering/remote_transcript.hpp"

#include <cctype>
#include <string_view>

#include "console/markup.hpp"
#include "rovid_uve/utils/datetime_helpers.hpp"
#include "rovid_uve/utils/rendering/renderer/debug.hpp"
#include "rovid_uve/utils/rendering/renderer/detail/debug_internal.hpp"
#include "rovid_uve/utils/rendering/run_usage.hpp"
#include "rovid_uve/utils/rendering/state.hpp"

namespace rovid_uve {

namespace remote_transcript_detail {
namespace {

using base::DateTime;

// Reads 1 to max_digits digits at pos.
std::optional<int> read_number(std::string_view text, std::size_t& pos, std::size_t min_digits,
                               std::size_t max_digits) {
  std::size_t start = pos;
  int value = 0;
  while (pos < text.size() && pos - start < max_digits && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos - start < min_digits) return std::nullopt;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// "%Y-%m-%dT%H:%M:%S.%fZ": a four-digit year, one or two digits for the
// other fields, a fraction of one to six digits and a final "Z"; UTC.
std::optional<DateTime> parse_fixed_pattern(std::string_view text) noexcept {
  std::size_t pos = 0;
  const auto year = read_number(text, pos, 4, 4);
  if (!year || !expect(text, pos, '-')) return std::nullopt;
  const auto month = read_number(text, pos, 1, 2);
  if (!month || !expect(text, pos, '-')) return std::nullopt;
  const auto day = read_number(text, pos, 1, 2);
  if (!day || !expect(text, pos, 'T')) return std::nullopt;
  const auto hour = read_number(text, pos, 1, 2);
  if (!hour || !expect(text, pos, ':')) return std::nullopt;
  const auto minute = read_number(text, pos, 1, 2);
  if (!minute || !expect(text, pos, ':')) return std::nullopt;
  const auto second = read_number(text, pos, 1, 2);
  if (!second || !expect(text, pos, '.')) return std::nullopt;
  const std::size_t fraction_start = pos;
  auto fraction = read_number(text, pos, 1, 6);
  if (!fraction) return std::nullopt;
  for (std::size_t digits = pos - fraction_start; digits < 6; ++digits) *fraction *= 10;
  if (!expect(text, pos, 'Z') || pos != text.size()) return std::nullopt;
  try {
    return DateTime::utc(*year, *month, *day, *hour, *minute, *second, *fraction);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<DateTime> parse_event_received_timestamp(const base::Json& event) noexcept {
  if (!event.is_object()) return std::nullopt;
  const auto it = event.find("received_at");
  if (it == event.end() || !it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  auto parsed = datetime_detail::parse_iso(std::string_view(text));
  if (!parsed) parsed = parse_fixed_pattern(text);
  return coerce_received_at(parsed);
}

}  // namespace remote_transcript_detail

namespace {

using console::escape;

void dim_line(console::Console& console, std::string_view label, std::string_view value) {
  console.print("[dim]" + std::string(label) + escape(value) + "[/dim]");
}

void render_run_metadata(const RunWithOutput& run, console::Console& console) {
  console.print("[bold]Run: " + escape(run.id) + "[/bold]");
  dim_line(console, "Agent: ", run.agent_id);
  dim_line(console, "Status: ", run.status);
  dim_line(console, "Type: ", run.run_type);
  if (run.schedule_id) {
    dim_line(console, "Schedule ID: ", *run.schedule_id);
  } else {
    console.print("[dim]Schedule: \u2014[/dim]");
  }
  dim_line(console, "Started: ", run.started_at.isoformat());
  if (run.completed_at) {
    dim_line(console, "Completed: ", run.completed_at->isoformat());
    dim_line(console, "Duration: ", run.duration_formatted());
  }
}

void render_model_usage_section(console::Console& console, const std::string& model_label,
                                const std::vector<UsageRow>& rows) {
  dim_line(console, "  ", model_label);
  for (const auto& [label, value] : rows) {
    const std::string indent = is_detail_usage_label(label) ? "      " : "    ";
    dim_line(console, indent, label + ": " + value);
  }
}

void render_run_usage(const RunWithOutput& run, console::Console& console,
                      const std::optional<std::string>& fallback_model) {
  const auto totals = format_total_usage_rows(run);
  const auto sections = format_model_usage_sections(
      run, {.fallback_model = fallback_model ? base::Json(*fallback_model) : base::Json(nullptr)});
  if (totals.empty() && sections.empty()) return;
  console.print("[bold]Usage[/bold]");
  if (!totals.empty()) {
    console.print("[dim]Total[/dim]");
    for (const auto& [label, value] : totals) dim_line(console, "  ", label + ": " + value);
  }
  if (!sections.empty()) {
    console.print("[dim]Per Model[/dim]");
    for (const auto& [model_label, rows] : sections) render_model_usage_section(console, model_label, rows);
  }
}

}  // namespace

void render_remote_sse_transcript(const RunWithOutput& run, console::Console& console,
                                  const RemoteTranscriptOptions& options) {
  if (options.show_metadata) {
    render_run_metadata(run, console);
    render_run_usage(run, console, options.fallback_model);
    console.line();
  }
  if (run.output.empty()) {
    console.print("[dim]No SSE events available for this run.[/dim]");
    return;
  }
  console.print("[bold]SSE Events[/bold]");
  console.print(debug_detail::events_rule_markup());
  render_debug_event_stream(run.output, console, remote_transcript_detail::parse_event_received_timestamp);
  console.line();
}

RemoteSSETranscriptRenderer::RemoteSSETranscriptRenderer(std::shared_ptr<console::Console> console)
    : console_(console ? std::move(console) : std::make_shared<console::Console>()) {}

void RemoteSSETranscriptRenderer::render(const RunWithOutput& run, bool show_metadata) const {
  render_remote_sse_transcript(run, *console_, {.show_metadata = show_metadata});
}

}  // namespace rovid_uve
