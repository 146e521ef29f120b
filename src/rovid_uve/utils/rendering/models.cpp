#include "rovid_uve/utils/rendering/models.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "rovid_uve/utils/rendering/detail/timing_internal.hpp"

namespace rovid_uve {

namespace {

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A number (booleans included) as seconds; none for anything else.
std::optional<double> numeric_seconds(const base::Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  return std::nullopt;
}

}  // namespace

MonotonicClock& monotonic_clock() {
  static MonotonicClock clock = steady_seconds;
  return clock;
}

double monotonic_now() {
  const auto& clock = monotonic_clock();
  return clock ? clock() : steady_seconds();
}

void Step::finish(const base::Json& duration_raw, const FinishOptions& options) {
  duration_unknown = false;
  const bool given_source = options.source && !options.source->empty();
  const bool kept_source = duration_source && !duration_source->empty();
  std::optional<std::int64_t> provided;
  if (auto seconds = numeric_seconds(duration_raw); seconds && *seconds > 0) {
    provided = timing_detail::round_milliseconds(*seconds);
  }
  if (provided) {
    duration_ms = *provided;
    if (given_source) {
      duration_source = options.source;
    } else if (!kept_source) {
      duration_source = "provided";
    }
  } else {
    const double now = options.now ? *options.now : monotonic_now();
    duration_ms = timing_detail::elapsed_milliseconds(now, started_at);
    if (given_source) {
      duration_source = options.source;
    } else if (!kept_source) {
      duration_source = "monotonic";
    }
  }
  status = "finished";
}

void RunStats::stop() { finished_at = monotonic_now(); }

std::optional<double> RunStats::duration_s() const {
  if (!finished_at) return std::nullopt;
  const double diff = *finished_at - started_at;
  if (!std::isfinite(diff)) return diff;
  // printf rounds the exact binary value, halves to even, as round(x, 2) does.
  char text[400];
  std::snprintf(text, sizeof text, "%.2f", diff);
  return std::strtod(text, nullptr);
}

}  // namespace rovid_uve
