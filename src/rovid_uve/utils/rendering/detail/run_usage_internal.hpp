// The access rules behind the token usage formatting, open to its tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/models/agent_runs.hpp"
#include "rovid_uve/utils/rendering/run_usage.hpp"

namespace rovid_uve::run_usage_detail {

// A run detail as the formatters read it: the payload's top-level fields
// and, separately, its stored events (so that a record's events are read
// where they are, not copied).
struct Detail {
  std::optional<base::Json> owned;      // fields built from a record
  const base::Json* borrowed = nullptr; // or the caller's payload
  const std::vector<base::Json>* output = nullptr;

  // An object, or any other value (which then has no fields).
  const base::Json& fields() const { return owned ? *owned : *borrowed; }
};

Detail from_payload(const base::Json& payload);
Detail from_run(const RunWithOutput& run);

// The field, else the field inside "data"; null when neither is set.
const base::Json* detail_value(const Detail& detail, std::string_view key);
// The member of a mapping; null when missing or null, or for a non-mapping.
const base::Json* item_value(const base::Json& item, std::string_view key);
// A whole token count: integers, and floats without a fraction.
std::optional<std::int64_t> int_value(const base::Json* value);
// Decimal with "," between groups of three digits: 1,200,000, -1,000.
std::string group_thousands(std::int64_t count);
// 1,200,000; "****" unchanged; "-" otherwise.
std::string format_token_count(const base::Json* value);
std::vector<base::Json> usage_rows(const base::Json* value);
bool all_zero_token_rows(const std::vector<base::Json>& rows);
std::vector<UsageRow> token_usage_rows(const base::Json& row, bool include_details = false);
std::optional<std::string> model_label_value(const base::Json& value);
std::string usage_model_label(const Detail& detail, const base::Json& fallback_model = nullptr);

std::optional<base::Json> extract_total_usage(const Detail& detail);
std::vector<base::Json> extract_model_usage(const Detail& detail);

}  // namespace rovid_uve::run_usage_detail
