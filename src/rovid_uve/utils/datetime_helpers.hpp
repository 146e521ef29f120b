// Reading assorted timestamp values as UTC date-times.
//
// Stored transcripts, cache manifests, server records and streamed events
// carry times as ISO 8601 text, as Unix seconds (numbers or digit text) or as
// date-time values. coerce_datetime turns any of them into one aware UTC
// value, or empty when the value names no readable point in time; it never
// throws for a value it cannot read.
#pragma once

#include <optional>
#include <string_view>

#include "base/datetime.hpp"
#include "base/json.hpp"

namespace rovid_uve {

// Takes the place of every "Z" before ISO 8601 parsing.
inline constexpr std::string_view kZSuffix = "+00:00";

// The smallest number read as a timestamp (2001-09-09T01:46:40Z).
inline constexpr double kMinNumericTimestamp = 1'000'000'000.0;

// Unix seconds to an aware UTC value. A number keeps its value (true and
// false read as 1 and 0), a text is read as a decimal floating-point literal
// with white space around it ignored. Empty for anything else, for numbers
// below kMinNumericTimestamp, and for instants outside the years 1 to 9999.
std::optional<base::DateTime> from_numeric_timestamp(const base::Json& raw_value) noexcept;
std::optional<base::DateTime> from_numeric_timestamp(double raw_value) noexcept;

// Any accepted timestamp value to an aware UTC value:
//   null -> empty; a number (or boolean) -> from_numeric_timestamp; a text ->
//   ISO 8601 (every "Z" read as "+00:00"), else from_numeric_timestamp;
//   other kinds -> empty.
// A date-time without an offset is labelled UTC (its clock time is kept);
// one with an offset is converted to the same instant at UTC.
std::optional<base::DateTime> coerce_datetime(const base::Json& value) noexcept;
std::optional<base::DateTime> coerce_datetime(const base::DateTime& value) noexcept;
std::optional<base::DateTime> coerce_datetime(const std::optional<base::DateTime>& value) noexcept;

namespace datetime_detail {

// ISO 8601 reading after the "Z" replacement: aware when the text states an
// offset, naive otherwise; empty for null, an empty text or a parse failure.
std::optional<base::DateTime> parse_iso(std::optional<std::string_view> value) noexcept;

}  // namespace datetime_detail
}  // namespace rovid_uve
