#include "rovid_uve/client/retry.hpp"
#include "rovid_uve/client/detail/retry_internal.hpp"  // the budget arithmetic, tested on purpose

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace rovid_uve;
using namespace rovid_uve::detail;

// A clock that only moves when told to, and a draw chosen by the test.
struct FakeTiming {
  double now = 100.0;
  double draw = 0.0;  // fraction of the jitter range, in [-1, 1]
  Timing timing() {
    return Timing{[this] { return now; }, [this](double s) { now += s; },
                  [this](double low, double high) { return low + (draw + 1.0) / 2.0 * (high - low); }};
  }
};

TEST(RetryPolicy, BackoffStaysWithinRanges) {
  const RetryPolicy policy;
  const std::pair<double, double> ranges[] = {{0.375, 0.625}, {0.75, 1.25}, {1.5, 2.5}, {3.0, 5.0}, {6.0, 10.0}};
  for (int attempt = 1; attempt <= 5; ++attempt) {
    for (int i = 0; i < 500; ++i) {
      const double delay = policy.get_backoff_delay(attempt);
      EXPECT_GE(delay, ranges[attempt - 1].first) << attempt;
      EXPECT_LE(delay, ranges[attempt - 1].second) << attempt;
    }
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(policy.get_backoff_delay(6), 10.0);
  const RetryPolicy tiny{.base_delay = 0.01};
  for (int i = 0; i < 100; ++i) EXPECT_EQ(tiny.get_backoff_delay(1), 0.1);
}

TEST(RetryPolicy, BackoffEndsOfTheSpread) {
  FakeTiming fake;
  const RetryPolicy policy;
  fake.draw = -1.0;
  EXPECT_DOUBLE_EQ(policy.get_backoff_delay(1, fake.timing()), 0.375);
  EXPECT_DOUBLE_EQ(policy.get_backoff_delay(3, fake.timing()), 1.5);
  fake.draw = 1.0;
  EXPECT_DOUBLE_EQ(policy.get_backoff_delay(2, fake.timing()), 1.25);
  EXPECT_DOUBLE_EQ(policy.get_backoff_delay(5, fake.timing()), 10.0);
  // The floor comes before the ceiling: a ceiling under 0.1 wins.
  const RetryPolicy low_ceiling{.max_delay = 0.05};
  EXPECT_DOUBLE_EQ(low_ceiling.get_backoff_delay(1, fake.timing()), 0.05);
}

TEST(RetryPolicy, ShouldRetry) {
  const RetryPolicy policy;
  EXPECT_TRUE(policy.should_retry(3, 9.99, 10.0));
  EXPECT_FALSE(policy.should_retry(3, 10.0, 10.0));
  EXPECT_FALSE(policy.should_retry(4, 0.0, 100.0));
  EXPECT_FALSE(policy.should_retry(4));
  EXPECT_TRUE(policy.should_retry(3));
  EXPECT_FALSE(RetryPolicy{.max_attempts = 1}.should_retry(1));
  EXPECT_TRUE(policy.is_retryable(ServerError("x")));
  EXPECT_FALSE(policy.is_retryable(ServerError("x", {.retryable = false})));
}

TEST(RetryRules, RetryableStatuses) {
  for (int status : {408, 429, 500, 502, 503, 504}) EXPECT_TRUE(is_retryable_http_status(status)) << status;
  for (int status : {400, 401, 403, 404, 409, 422, 418, 501}) {
    EXPECT_FALSE(is_retryable_http_status(status)) << status;
  }
}

TEST(TimeoutBudget, Resolve) {
  struct Row {
    TimeoutSetting given;
    TimeoutBudget expected;
  };
  const Row rows[] = {
      {kUnsetTimeout, 30.0},
      {kNoTimeout, std::nullopt},
      {5.0, 5.0},
      {StructuredTimeout{.read = 60.0}, std::nullopt},
      {StructuredTimeout{}, 30.0},
      {StructuredTimeout{.timeout = 12.0, .read = 60.0}, 12.0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(resolve_timeout_budget(rows[i].given, 30.0), rows[i].expected) << i;
  }
}

TEST(TimeoutBudget, RemainingNeverNegative) {
  FakeTiming fake;
  const auto timing = fake.timing();
  EXPECT_EQ(remaining_timeout_budget(fake.now - 12.0, 10.0, timing), 0.0);
  EXPECT_EQ(remaining_timeout_budget(fake.now - 2.5, 10.0, timing), 7.5);
  EXPECT_EQ(remaining_timeout_budget(fake.now - 2.5, std::nullopt, timing), std::nullopt);
}

TEST(TimeoutBudget, CapRequestTimeout) {
  EXPECT_EQ(cap_request_timeout(100.0, {.default_timeout = 30.0, .remaining_budget = 7.5}), TimeoutSetting(7.5));
  EXPECT_EQ(cap_request_timeout(3.0, {.default_timeout = 30.0, .remaining_budget = 7.5}), TimeoutSetting(3.0));
  EXPECT_EQ(cap_request_timeout(kUnsetTimeout, {.default_timeout = 30.0, .remaining_budget = 12.0}),
            TimeoutSetting(12.0));
  EXPECT_EQ(cap_request_timeout(kNoTimeout, {.default_timeout = 30.0, .remaining_budget = 1.0}),
            TimeoutSetting(kNoTimeout));
  EXPECT_EQ(cap_request_timeout(50.0, {.default_timeout = 30.0}), TimeoutSetting(50.0));
  const StructuredTimeout given{.connect = 5.0, .read = 60.0, .pool = 60.0};
  const StructuredTimeout expected{.timeout = 20.0, .connect = 5.0, .read = 20.0, .pool = 20.0};
  EXPECT_EQ(cap_request_timeout(given, {.default_timeout = 30.0, .remaining_budget = 20.0}),
            TimeoutSetting(expected));
  const StructuredTimeout with_overall{.timeout = 8.0, .read = 60.0};
  EXPECT_EQ(cap_request_timeout(with_overall, {.default_timeout = 30.0, .remaining_budget = 20.0}),
            TimeoutSetting(StructuredTimeout{.timeout = 8.0, .read = 20.0}));
  EXPECT_EQ(cap_timeout_component(std::nullopt, 3.0), std::nullopt);
  EXPECT_EQ(cap_timeout_component(5.0, 0.0), 0.0);
}

TEST(TimeoutBudget, RoomForARetryIsStrict) {
  FakeTiming fake;
  const auto timing = fake.timing();
  const double started = fake.now - 9.0;  // 1.0 remains of 10.0
  EXPECT_FALSE(can_retry_within_timeout_budget(started, 10.0, 1.0, timing));
  EXPECT_TRUE(can_retry_within_timeout_budget(started, 10.0, 0.99, timing));
  EXPECT_FALSE(can_retry_within_timeout_budget(fake.now - 20.0, 10.0, 0.0, timing));
  EXPECT_TRUE(can_retry_within_timeout_budget(started, std::nullopt, 1e9, timing));
}

}  // namespace
