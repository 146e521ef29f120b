// The transcript view: the header line and the query, steps and final
// panels of one snapshot.
#include <cmath>

#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "console/group.hpp"
#include "console/markdown.hpp"
#include "rovid_uve/utils/rendering/layout/detail/panels_internal.hpp"
#include "rovid_uve/utils/rendering/layout/detail/transcript_internal.hpp"

namespace rovid_uve {

namespace transcript_detail {

namespace {

constexpr std::string_view kEmDash = "\u2014";

bool is_set(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

const console::Text& no_steps_text() {
  static const console::Text text("No steps yet", "dim");
  return text;
}

std::optional<console::Text> _compose_header_text(const TranscriptSnapshot& snapshot) {
  std::string joined;
  for (const auto* part : {&snapshot.agent_label, &snapshot.model_label, &snapshot.duration_text, &snapshot.run_id}) {
    if (!is_set(*part)) continue;
    if (!joined.empty()) joined += " \u00b7 ";
    joined += **part;
  }
  if (joined.empty()) return std::nullopt;
  return console::Text(panels_detail::masked_text(joined), "bold");
}

ZIDPanel _build_query_panel(const std::string& query_text) {
  console::RenderablePtr body = std::make_shared<console::Markdown>(
      "**Query:** " + panels_detail::masked_text(base::pytext::strip(query_text)));
  return ZIDPanel(body, {.title = console::Text("User Request"),
                         .padding = console::Padding(0, 1),
                         .border_style = console::Style::parse("#d97706")});
}

ZIDPanel _build_steps_panel(const std::vector<TranscriptRow>& rows, const std::optional<console::Text>& window_header,
                            const std::optional<console::Text>& window_footer, std::string_view theme) {
  console::Text steps_body = no_steps_text();
  if (!rows.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i) joined += "\n";
      joined += panels_detail::masked_text(_format_row_text(rows[i]));
    }
    steps_body = console::Text(std::move(joined), theme == DEFAULT_TRANSCRIPT_THEME ? "dim" : "default");
  }
  // The notices name step labels: they are masked like the rows.
  const auto masked_notice = [](const console::Text& notice) {
    return console::Text(panels_detail::masked_text(notice.plain()), notice.style());
  };
  std::vector<console::Content> parts;
  if (window_header) parts.emplace_back(masked_notice(*window_header));
  parts.emplace_back(steps_body);
  if (window_footer) parts.emplace_back(masked_notice(*window_footer));
  console::Content body = parts.size() == 1 ? parts.front() : console::Content(console::Group(std::move(parts)));
  return ZIDPanel(std::move(body), {.title = console::Text("Steps"), .border_style = console::Style::parse("blue")});
}

std::string _format_row_text(const TranscriptRow& row) {
  const StepPresentation& p = row.presentation;
  const SplitLabel label = _split_label(p.title);
  std::string line(base::pytext::rstrip_view(row.prefix + label.head));
  const std::vector<std::string> args_lines = _extract_args_lines(row);
  if (is_set(label.detail)) {
    line += " \u2014 " + _truncate_summary(*label.detail);
  } else if (!args_lines.empty()) {
    line += " \u2014";
  }
  const base::Json duration = p.duration_ms ? base::Json(*p.duration_ms) : base::Json();
  const std::optional<std::string> badge = _format_duration_badge(duration);
  if (is_set(p.status_text)) {
    line += " " + *p.status_text;
  } else if (badge) {
    line += " " + *badge;
  }
  if (is_set(p.glyph)) line += " " + *p.glyph;
  if (is_set(p.failure_reason)) line += " " + *p.failure_reason;
  for (const std::string& arg : args_lines) line += "\n" + row.prefix + "     " + arg;
  return line;
}

SplitLabel _split_label(const std::string& label) {
  const auto dash = label.find(kEmDash);
  if (dash == std::string::npos) return {label, std::nullopt};
  return {base::pytext::strip(std::string_view(label).substr(0, dash)),
          base::pytext::strip(std::string_view(label).substr(dash + kEmDash.size()))};
}

std::optional<long long> duration_as_integer(const base::Json& duration_ms) {
  if (duration_ms.is_number_integer()) return duration_ms.get<long long>();
  if (duration_ms.is_number_float()) {
    const double value = duration_ms.get<double>();
    if (!std::isfinite(value) || std::fabs(value) > 9.0e18) return std::nullopt;
    return static_cast<long long>(std::trunc(value));
  }
  if (!duration_ms.is_string()) return std::nullopt;
  std::string_view text = base::pytext::strip_view(duration_ms.get_ref<const std::string&>());
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 18) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::optional<std::string> _format_duration_badge(const base::Json& duration_ms) {
  const std::optional<long long> value = duration_as_integer(duration_ms);
  if (!value) return std::nullopt;
  if (*value <= 0) return "[<1ms]";
  if (*value < 1000) return "[" + std::to_string(*value) + "ms]";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "[%.2fs]", static_cast<double>(*value) / 1000.0);
  return std::string(buffer);
}

std::string _truncate_summary(const std::string& summary, int limit) {
  const std::size_t bound = limit < 1 ? 1 : static_cast<std::size_t>(limit);
  if (base::pytext::length(summary) <= bound) return summary;
  std::size_t pos = 0;
  for (std::size_t seen = 0; pos < summary.size() && seen + 1 < bound; ++seen) {
    const auto c = static_cast<unsigned char>(summary[pos]);
    pos += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  }
  return summary.substr(0, std::min(pos, summary.size())) + "\u2026";
}

}  // namespace transcript_detail

TranscriptView build_transcript_view(const TranscriptSnapshot& snapshot, std::string_view theme) {
  using namespace transcript_detail;
  TranscriptView view;
  if (auto header = _compose_header_text(snapshot)) {
    if (theme != DEFAULT_TRANSCRIPT_THEME) header->set_style(console::Style::parse("bold black"));
    view.header.push_back(std::make_shared<console::Text>(std::move(*header)));
  }
  if (is_set(snapshot.query_text)) {
    view.body.push_back(std::make_shared<ZIDPanel>(_build_query_panel(*snapshot.query_text)));
  }
  view.body.push_back(std::make_shared<ZIDPanel>(
      _build_steps_panel(snapshot.rows, snapshot.window_header, snapshot.window_footer, theme)));
  if (snapshot.final_panel) view.body.push_back(snapshot.final_panel);
  return view;
}

}  // namespace rovid_uve
