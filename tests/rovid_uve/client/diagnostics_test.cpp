#include "rovid_uve/client/diagnostics.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using namespace rovid_uve;

TEST(Diagnostics, DefaultsAndEquality) {
  const DiagnosticsResult result{DiagnosticsStatus::HEALTHY, std::nullopt, false, 12.5, "r-1"};
  EXPECT_EQ(result.probe, "/health-check");
  EXPECT_EQ(result.message, "");
  DiagnosticsResult same = result;
  EXPECT_EQ(result, same);
  same.latency_ms = 12.6;
  EXPECT_NE(result, same);
}

TEST(Diagnostics, StatusValues) {
  const std::pair<DiagnosticsStatus, const char*> rows[] = {
      {DiagnosticsStatus::HEALTHY, "healthy"},
      {DiagnosticsStatus::UNHEALTHY, "unhealthy"},
      {DiagnosticsStatus::TRANSPORT_ERROR, "transport_error"},
      {DiagnosticsStatus::AUTH_ERROR, "auth_error"},
      {DiagnosticsStatus::READINESS_ERROR, "readiness_error"},
  };
  for (const auto& [status, value] : rows) {
    EXPECT_EQ(to_value(status), value);
    EXPECT_EQ(diagnostics_status_from_value(value), status);
  }
  EXPECT_THAT([&] { diagnostics_status_from_value("sick"); },
              ThrowsMessage<base::ValueError>(
                  StrEq("'sick' is not a valid DiagnosticsStatus")));
}

TEST(Diagnostics, TextForm) {
  const DiagnosticsResult result{DiagnosticsStatus::AUTH_ERROR, "SDK_AUTH_FAILED", false, 3.0, "", "/health-check",
                                 "Authentication failed"};
  EXPECT_EQ(repr(result),
            "DiagnosticsResult(status=<DiagnosticsStatus.AUTH_ERROR: 'auth_error'>, error_code='SDK_AUTH_FAILED', "
            "retryable=False, latency_ms=3.0, request_id='', probe='/health-check', "
            "message='Authentication failed')");
}

}  // namespace
