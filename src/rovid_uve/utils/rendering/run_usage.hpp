// Token usage of a run stored on the platform, as text for the views of
// stored runs: run-level totals (input, output, total) and per-model usage
// with its cache and reasoning breakdown.
//
// The usage is found wherever the platform put it: at the top of the run
// record (or inside a "data" envelope), or only in the stored stream events,
// in an event's own fields or in its metadata, newest event first. Only the
// model identity and the token counts are ever shown; masked counts
// ("****") stay masked; anything malformed falls back to "-", empty results
// or the fallback labels. Pure functions: nothing is printed or kept.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/models/agent_runs.hpp"

namespace rovid_uve {

// (label, value)
using UsageRow = std::pair<std::string, std::string>;
// (section label, rows)
using UsageSection = std::pair<std::string, std::vector<UsageRow>>;

// Labels of the optional breakdown rows; viewers indent them.
inline constexpr auto DETAIL_USAGE_LABELS = std::to_array<std::string_view>({
    "Cached", "Uncached", "Reasoning", "Response"});
bool is_detail_usage_label(std::string_view label) noexcept;

// Ends a section label taken from the caller's fallback model.
inline constexpr std::string_view ESTIMATED_MODEL_SUFFIX = " (estimated)";

// The keys examined by the all-zero test.
inline constexpr auto TOKEN_COUNT_KEYS = std::to_array<std::string_view>({
    "input_tokens", "output_tokens", "total_tokens"});

// The run detail is a RunWithOutput or the same payload as a JSON value.

// The run-level usage mapping, or none.
std::optional<base::Json> extract_total_usage(const base::Json& detail);
std::optional<base::Json> extract_total_usage(const RunWithOutput& detail);

// The model usage rows (mappings), possibly empty.
std::vector<base::Json> extract_model_usage(const base::Json& detail);
std::vector<base::Json> extract_model_usage(const RunWithOutput& detail);

// "input N | output N | total N", or none without run-level usage.
std::optional<std::string> format_total_usage_summary(const base::Json& detail);
std::optional<std::string> format_total_usage_summary(const RunWithOutput& detail);

// Input, Output and Total of the run-level usage; empty without it.
std::vector<UsageRow> format_total_usage_rows(const base::Json& detail);
std::vector<UsageRow> format_total_usage_rows(const RunWithOutput& detail);

struct ModelUsageOptions {
  // A model name text or a mapping describing a model; labels a run-level
  // section (with ESTIMATED_MODEL_SUFFIX) when the run names no model.
  base::Json fallback_model = nullptr;
};

// One section per model row (with the breakdown rows), else one run-level
// section, else none.
std::vector<UsageSection> format_model_usage_sections(const base::Json& detail, const ModelUsageOptions& options = {});
std::vector<UsageSection> format_model_usage_sections(const RunWithOutput& detail,
                                                      const ModelUsageOptions& options = {});

// One line per model row: "m1 | input 700 (cached 500, uncached 200) |
// output 250 (reasoning 100, response 150) | total 950".
std::vector<std::string> format_model_usage_summary(const base::Json& detail);
std::vector<std::string> format_model_usage_summary(const RunWithOutput& detail);

inline constexpr auto kRunUsagePublicNames = std::to_array<std::string_view>({
    "DETAIL_USAGE_LABELS", "ESTIMATED_MODEL_SUFFIX", "extract_model_usage", "extract_total_usage",
    "format_model_usage_summary", "format_model_usage_sections", "format_total_usage_summary",
    "format_total_usage_rows"});

}  // namespace rovid_uve
