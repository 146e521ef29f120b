#include "rovid_uve/utils/rendering/models.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/scoped_override.hpp"
#include "rovid_uve/utils/rendering/detail/timing_internal.hpp"
#include "rovid_uve/utils/rendering/timing.hpp"

namespace rovid_uve {
namespace {

using base::Json;

struct FixedClock {
  double now;
  base::ScopedOverride<MonotonicClock> scope{monotonic_clock(), MonotonicClock([this] { return now; })};
};

TEST(StepRecord, Defaults) {
  FixedClock clock{42.5};
  Step a{.step_id = "s", .kind = "tool", .name = "n"};
  Step b{.step_id = "t", .kind = "tool", .name = "n"};
  a.args["x"] = 1;
  a.metadata["y"] = 2;
  EXPECT_EQ(a.status, "running");
  EXPECT_EQ(a.started_at, 42.5);
  EXPECT_TRUE(b.args.is_object() && b.args.empty());
  EXPECT_TRUE(b.metadata.is_object() && b.metadata.empty());
  EXPECT_EQ(b.output, "");
  EXPECT_FALSE(b.parent_id || b.task_id || b.context_id || b.duration_ms || b.duration_source || b.display_label ||
               b.status_icon || b.failure_reason || b.server_started_at || b.server_finished_at);
  EXPECT_FALSE(b.branch_failed || b.is_parallel || b.duration_unknown);
}

TEST(StepRecord, FinishDurations) {
  struct Case {
    Json raw;
    std::optional<std::string> source;
    std::optional<std::string> recorded;
    std::int64_t ms;
    std::string expected_source;
  } cases[] = {
      {1.5, {}, {}, 1500, "provided"},
      {0.0025, {}, {}, 2, "provided"},
      {0.0035, {}, {}, 4, "provided"},
      {1.2345, {}, {}, 1234, "provided"},
      {0.0004, {}, {}, 0, "provided"},
      {true, {}, {}, 1000, "provided"},
      {2, "timeline", {}, 2000, "timeline"},
      {0, {}, {}, 2000, "monotonic"},
      {-3, {}, {}, 2000, "monotonic"},
      {nullptr, {}, {}, 2000, "monotonic"},
      {"1.5", {}, {}, 2000, "monotonic"},
      {std::numeric_limits<double>::quiet_NaN(), {}, {}, 2000, "monotonic"},
      {std::numeric_limits<double>::infinity(), {}, {}, 2000, "monotonic"},
      {nullptr, "timeline", {}, 2000, "timeline"},
      {1.5, {}, "metadata", 1500, "metadata"},
      {nullptr, {}, "metadata", 2000, "metadata"},
      {1.5, "timeline", "metadata", 1500, "timeline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw.dump());
    Step step{.step_id = "s", .kind = "tool", .name = "n", .status = "failed", .started_at = 10.0};
    step.duration_source = c.recorded;
    step.duration_unknown = true;
    step.finish(c.raw, {.source = c.source, .now = 12.0007});
    EXPECT_EQ(step.duration_ms, c.ms);
    EXPECT_EQ(step.duration_source, c.expected_source);
    EXPECT_EQ(step.status, "finished");
    EXPECT_FALSE(step.duration_unknown);
  }
}

TEST(StepRecord, FinishReadsTheProcessClockByDefault) {
  FixedClock clock{100.0};
  Step step{.step_id = "s", .kind = "tool", .name = "n"};
  clock.now = 101.2349;
  step.finish();
  EXPECT_EQ(step.duration_ms, 1234);
  clock.now = 103.0;
  step.finish();
  EXPECT_EQ(step.duration_ms, 3000);
}

TEST(RunRecord, DurationRoundsToHundredthsHalfEven) {
  FixedClock clock{0.0};
  RunStats stats;
  EXPECT_FALSE(stats.duration_s());
  struct Case {
    double started, finished, expected;
  } cases[] = {{0.0, 0.125, 0.12}, {0.0, 0.375, 0.38}, {0.0, 2.675, 2.67}, {5.0, 4.0, -1.0}, {1.0, 3.456, 2.46}};
  for (const auto& c : cases) {
    stats.started_at = c.started;
    stats.finished_at = c.finished;
    EXPECT_EQ(stats.duration_s(), c.expected) << c.finished;
  }
  stats.started_at = 0.0;
  clock.now = 1.0;
  stats.stop();
  EXPECT_EQ(stats.finished_at, 1.0);
  clock.now = 2.5;
  stats.stop();
  EXPECT_EQ(stats.duration_s(), 2.5);
}

TEST(Timing, CoerceServerTime) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Json value;
    std::optional<double> expected;
  } cases[] = {
      {5, 5.0},           {2.5, 2.5},         {true, 1.0},          {" 12.5 \n", 12.5},   {"1_000.5", 1000.5},
      {"-3e2", -300.0},   {".5", 0.5},        {"5.", 5.0},          {"+7", 7.0},          {"1e999", inf},
      {"1e-999", 0.0},    {"InFinity", inf},  {"-inf", -inf},       {"12 ms", {}},        {"1__0", {}},
      {"_1", {}},         {"1_", {}},         {"0x10", {}},         {"", {}},             {"e5", {}},
      {nullptr, {}},      {Json::array({1}), {}}, {Json::object(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(coerce_server_time(c.value), c.expected);
  }
  EXPECT_TRUE(std::isnan(*coerce_server_time("nan")));
}

TEST(Timing, TimelineDuration) {
  EXPECT_EQ(calculate_timeline_duration(100.0, 102.5, std::nullopt, std::nullopt), 2.5);
  EXPECT_EQ(calculate_timeline_duration(100.0, 99.0, 1.0, 5.0), 0.0);
  EXPECT_EQ(calculate_timeline_duration(std::nullopt, 102.5, 1.0, 4.0), 3.0);
  EXPECT_EQ(calculate_timeline_duration(std::nullopt, std::nullopt, 4.0, 1.0), 0.0);
  EXPECT_EQ(calculate_timeline_duration(1.0, std::nullopt, 2.0, std::nullopt), std::nullopt);
  EXPECT_EQ(calculate_timeline_duration(std::numeric_limits<double>::quiet_NaN(), 1.0, {}, {}), 0.0);
}

TEST(Timing, WholeMilliseconds) {
  EXPECT_EQ(timing_detail::round_milliseconds(0.0025), 2);
  EXPECT_EQ(timing_detail::round_milliseconds(0.0035), 4);
  EXPECT_EQ(timing_detail::round_milliseconds(-0.0025), -2);
  EXPECT_EQ(timing_detail::round_milliseconds(1e300), std::nullopt);
  EXPECT_EQ(timing_detail::elapsed_milliseconds(1.2349, 0.0), 1234);
  EXPECT_EQ(timing_detail::elapsed_milliseconds(0.0, 0.0015), -1);
}

}  // namespace
}  // namespace rovid_uve
