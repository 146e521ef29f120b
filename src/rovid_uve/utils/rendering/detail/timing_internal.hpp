// The millisecond rules behind step durations.
//
// Internal to the SDK: the step tree and the tests include this header.
#pragma once

#include <cstdint>
#include <optional>

namespace rovid_uve::timing_detail {

// Seconds times 1000, rounded to the nearest integer with halves to the even
// neighbour; none when that has no 64-bit integer value (not finite, or too
// large). Not clamped.
std::optional<std::int64_t> round_milliseconds(double seconds);

// (now - started_at) times 1000 truncated toward zero; 0 when that has no
// 64-bit integer value. Not clamped.
std::int64_t elapsed_milliseconds(double now, double started_at);

}  // namespace rovid_uve::timing_detail
