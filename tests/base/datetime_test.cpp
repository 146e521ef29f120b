// Calendar timestamps: ISO reading and writing, debug forms, arithmetic and
// the naive/aware rules.
#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/datetime.hpp"
#include "base/errors.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::DateTime;
using Micros = DateTime::Micros;
using namespace std::chrono_literals;

struct IsoCase {
  const char* text;
  const char* iso;  // isoformat() of the result; nullptr = unreadable
};

TEST(DateTime, ReadsIsoTextLikeFromisoformat) {
  const IsoCase cases[] = {
      {"2024-05-01", "2024-05-01T00:00:00"},
      {"20240501", "2024-05-01T00:00:00"},
      {"2024-05-01T10:00:00", "2024-05-01T10:00:00"},
      {"2024-05-01 10:00", "2024-05-01T10:00:00"},
      {"2024-05-01T10", "2024-05-01T10:00:00"},
      {"2024-05-01T1030", "2024-05-01T10:30:00"},
      {"2024-05-01T103045", "2024-05-01T10:30:45"},
      {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00+00:00"},
      {"2024-05-01T10:00:00+00:00", "2024-05-01T10:00:00+00:00"},
      {"2024-05-01T12:00:00+02:00", "2024-05-01T12:00:00+02:00"},
      {"2024-05-01T12:00:00-0530", "2024-05-01T12:00:00-05:30"},
      {"2024-05-01T12:00:00+05", "2024-05-01T12:00:00+05:00"},
      {"2024-05-01T12:00:00+05:30:15", "2024-05-01T12:00:00+05:30:15"},
      {"2024-05-01T10:00:00.5", "2024-05-01T10:00:00.500000"},
      {"2024-05-01T10:00:00,123", "2024-05-01T10:00:00.123000"},
      {"2024-05-01T10:00:00.123456789", "2024-05-01T10:00:00.123456"},
      {"2024-05-01T10:00:00.000000", "2024-05-01T10:00:00"},
      {"2024-W01-1", "2024-01-01T00:00:00"},
      {"2024W011", "2024-01-01T00:00:00"},
      {"2020-W53-7", "2021-01-03T00:00:00"},
      {"2024-05-01T10:00:00:5", "2024-05-01T10:00:00.500000"},
      {"2024-05-01T10.5", "2024-05-01T10:00:00.500000"},
      {"2024-05-01 10:00:00 Z", "2024-05-01T10:00:00+00:00"},
      {"2024-05-01T10:00:00-00:00:00.5", "2024-05-01T10:00:00+00:00"},
      // Unreadable.
      {"", nullptr},
      {"2024-05", nullptr},
      {"2024-5-1", nullptr},
      {"2024-05-01T", nullptr},
      {"2024-05-01T10:", nullptr},
      {"2024-05-01T10:00:00.", nullptr},
      {"2024-05-01T10:00:00Zjunk", nullptr},
      {"2024-05-01T10:0000", nullptr},
      {"2024-05-01T1000001", nullptr},
      {"2024-05-01T10:00:00:", nullptr},
      {"2024-05-01T10:00:00.12x", nullptr},
      {"2024-0501", nullptr},
      {"2024-13-01", nullptr},
      {"2023-02-29", nullptr},
      {"2024-05-01T24:00:00", nullptr},
      {"2024-05-01T10:00:00+24:00", nullptr},
      {"0000-01-01", nullptr},
      {"2021-W53-1", nullptr},
      {"1700000000", nullptr},
      {"not a date", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = DateTime::parse_iso(c.text);
    if (c.iso == nullptr) {
      EXPECT_FALSE(parsed.has_value()) << parsed->isoformat();
      EXPECT_THROW(DateTime::fromisoformat(c.text), base::ValueError);
    } else {
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(parsed->isoformat(), c.iso);
    }
  }
}

TEST(DateTime, UnreadableTextNamesTheText) {
  EXPECT_THAT([&] { DateTime::fromisoformat("nope-not-iso"); },
              ThrowsMessage<base::ValueError>(StrEq("Invalid isoformat string: 'nope-not-iso'")));
  EXPECT_THAT([&] { DateTime::fromisoformat("2024-02-30"); },
              ThrowsMessage<base::ValueError>(StrEq("day is out of range for month")));
}

TEST(DateTime, FieldsAndOffsets) {
  const auto t = DateTime::fromisoformat("2024-03-01T09:05:07.000123-04:00");
  EXPECT_EQ(t.year(), 2024);
  EXPECT_EQ(t.month(), 3);
  EXPECT_EQ(t.day(), 1);
  EXPECT_EQ(t.hour(), 9);
  EXPECT_EQ(t.minute(), 5);
  EXPECT_EQ(t.second(), 7);
  EXPECT_EQ(t.microsecond(), 123);
  EXPECT_EQ(t.weekday(), 4);  // a Friday
  ASSERT_TRUE(t.is_aware());
  EXPECT_EQ(*t.utc_offset(), -4h);
  EXPECT_EQ(t.to_utc().isoformat(), "2024-03-01T13:05:07.000123+00:00");
  EXPECT_EQ(t.with_offset(std::nullopt).isoformat(), "2024-03-01T09:05:07.000123");
  EXPECT_EQ(t.with_offset(Micros{0}).isoformat(), "2024-03-01T09:05:07.000123+00:00");
  EXPECT_THROW(t.with_offset(std::nullopt).to_utc(), base::ValueError);
  EXPECT_THROW(DateTime(2024, 1, 1, 0, 0, 0, 0, 24h), base::ValueError);
}

TEST(DateTime, DebugFormsAndStrftime) {
  EXPECT_EQ(DateTime::utc(2024, 3, 1, 9, 0).repr(),
            "datetime.datetime(2024, 3, 1, 9, 0, tzinfo=datetime.timezone.utc)");
  EXPECT_EQ(DateTime(2024, 3, 1, 9, 0, 5).repr(), "datetime.datetime(2024, 3, 1, 9, 0, 5)");
  EXPECT_EQ(DateTime(2024, 3, 1, 9, 0, 0, 12).repr(), "datetime.datetime(2024, 3, 1, 9, 0, 0, 12)");
  EXPECT_EQ(DateTime(2024, 3, 1, 9, 0, 0, 0, 2h).repr(),
            "datetime.datetime(2024, 3, 1, 9, 0, tzinfo=datetime.timezone("
            "datetime.timedelta(seconds=7200)))");
  EXPECT_EQ(DateTime(2024, 3, 1, 9, 0, 0, 0, -5h).repr(),
            "datetime.datetime(2024, 3, 1, 9, 0, tzinfo=datetime.timezone("
            "datetime.timedelta(days=-1, seconds=68400)))");
  EXPECT_EQ(base::timedelta_repr(Micros{0}), "datetime.timedelta(0)");
  EXPECT_EQ(DateTime::utc(2024, 3, 1, 9, 0).str(), "2024-03-01 09:00:00+00:00");
  const auto t = DateTime(2024, 3, 1, 14, 5, 9, 42, 90min);
  EXPECT_EQ(t.strftime("%Y-%m-%d %H:%M:%S UTC"), "2024-03-01 14:05:09 UTC");
  EXPECT_EQ(t.strftime("%a %A %b %B %j %I%p %f %z %Z %% %q"),
            "Fri Friday Mar March 061 02PM 000042 +0130 UTC+01:30 % %q");
  EXPECT_EQ(DateTime(7, 1, 1).strftime("%Y-%m"), "7-01");
}

TEST(DateTime, UnixConversions) {
  EXPECT_EQ(DateTime::from_unix_seconds(1'700'000'000)->isoformat(), "2023-11-14T22:13:20+00:00");
  EXPECT_EQ(DateTime::from_unix_seconds(1'700'000'000.5)->isoformat(),
            "2023-11-14T22:13:20.500000+00:00");
  EXPECT_EQ(DateTime::from_unix_seconds(-1.5)->isoformat(), "1969-12-31T23:59:58.500000+00:00");
  EXPECT_EQ(DateTime::from_unix_seconds(0.0000005)->microsecond(), 0);  // ties to even
  EXPECT_EQ(DateTime::from_unix_seconds(0.0000015)->microsecond(), 2);
  EXPECT_EQ(DateTime::from_unix_seconds(253402300799.0)->isoformat(), "9999-12-31T23:59:59+00:00");
  EXPECT_FALSE(DateTime::from_unix_seconds(253402300800.0).has_value());
  EXPECT_FALSE(DateTime::from_unix_seconds(1.7e12).has_value());
  EXPECT_FALSE(DateTime::from_unix_seconds(std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(DateTime::from_unix_seconds(std::nan("")).has_value());
  const auto t = DateTime::fromisoformat("2001-09-09T03:46:40+02:00");
  EXPECT_EQ(t.unix_time(), Micros{1'000'000'000'000'000});
  const auto now = DateTime::now_utc();
  EXPECT_TRUE(now.is_aware());
  EXPECT_GE(now.year(), 2024);
}

TEST(DateTime, ComparisonAndArithmetic) {
  const auto a = DateTime::fromisoformat("2024-05-01T10:00:00Z");
  const auto b = DateTime::fromisoformat("2024-05-01T12:00:00+02:00");
  const auto naive = DateTime::fromisoformat("2024-05-01T10:00:00");
  EXPECT_TRUE(a == b);  // same instant
  EXPECT_FALSE(a == naive);
  EXPECT_EQ(a - b, Micros{0});
  EXPECT_EQ((a + 90s) - a, 90s);
  EXPECT_TRUE(a < a + 1us);
  EXPECT_EQ(DateTime::compare(naive, naive + 1s), -1);
  EXPECT_EQ((naive - 3601s).isoformat(), "2024-05-01T08:59:59");
  EXPECT_THAT([&] { (void)(a < naive); },
              ThrowsMessage<base::TypeError>(StrEq("can't compare offset-naive and offset-aware datetimes")));
  EXPECT_THAT([&] { (void)(a - naive); },
              ThrowsMessage<base::TypeError>(
                  StrEq("can't subtract offset-naive and offset-aware datetimes")));
  EXPECT_THROW(DateTime(9999, 12, 31, 23, 59, 59) + 1s, base::ValueError);
}

}  // namespace

TEST(DateTime, SpansAtTheIntegerLimitsFailOrPrintExactly) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const auto t = DateTime::utc(2024, 3, 1);
  for (const auto span : {Micros{kMax}, Micros{kMin}, Micros{kMax - 1}, Micros{kMin + 1}}) {
    SCOPED_TRACE(span.count());
    EXPECT_THROW(t + span, base::ValueError);
    EXPECT_THROW(t - span, base::ValueError);
  }
  EXPECT_EQ((t - Micros{-86'400'000'000}).isoformat(), "2024-03-02T00:00:00+00:00");
  EXPECT_EQ(base::timedelta_repr(Micros{kMax}),
            "datetime.timedelta(days=106751991, seconds=14454, microseconds=775807)");
  EXPECT_EQ(base::timedelta_repr(Micros{kMin}),
            "datetime.timedelta(days=-106751992, seconds=71945, microseconds=224192)");
  EXPECT_EQ(base::timedelta_repr(Micros{-1}),
            "datetime.timedelta(days=-1, seconds=86399, microseconds=999999)");
}
