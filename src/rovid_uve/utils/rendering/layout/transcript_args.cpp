// The argument preview lines under a step row.
#include "base/pytext.hpp"
#include "rovid_uve/icons.hpp"
#include "rovid_uve/utils/rendering/layout/detail/transcript_internal.hpp"

namespace rovid_uve::transcript_detail {

namespace {

constexpr std::string_view kThinkingTitle = "\U0001F4AD Thinking\u2026";
constexpr std::string_view kTimelineMarker = "{\"reason\":\"deterministic_timeline\"}";

std::string spaced_json(const base::Json& value) {
  return base::dumps(value, {.item_separator = ", ", .key_separator = ": ", .ensure_ascii = false});
}

}  // namespace

bool _should_skip_args_summary(const TranscriptRow& row, const std::optional<std::string>& args_text) {
  if (!args_text || args_text->empty() || *args_text == "{}") return true;
  if (base::pytext::strip_view(row.presentation.title).starts_with(kThinkingTitle)) return true;
  if (base::pytext::strip_view(row.prefix).empty()) return true;
  return base::pytext::strip_view(*args_text) == kTimelineMarker;
}

std::optional<base::Json> _parse_args_payload(const std::string& args_text) {
  const std::string_view start = base::pytext::lstrip_view(args_text);
  if (start.empty() || (start.front() != '{' && start.front() != '[')) return std::nullopt;
  try {
    return base::loads(args_text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<std::string> _extract_args_lines(const TranscriptRow& row) {
  const std::optional<std::string>& args_text = row.presentation.args_text;
  if (_should_skip_args_summary(row, args_text)) return {};
  const std::optional<base::Json> parsed = _parse_args_payload(*args_text);
  const std::string& title = row.presentation.title;
  if (parsed && parsed->is_object() && !parsed->empty()) {
    if (title.starts_with(ICON_AGENT) && parsed->size() == 1 && parsed->contains("query")) {
      const base::Json& query = (*parsed)["query"];
      return {query.is_string() ? query.get<std::string>() : spaced_json(query)};
    }
    std::vector<std::string> lines;
    for (const auto& [key, value] : parsed->items()) lines.push_back(key + ": " + spaced_json(value));
    return lines;
  }
  if (parsed && parsed->is_array()) return {spaced_json(*parsed)};
  return {*args_text};
}

}  // namespace rovid_uve::transcript_detail
