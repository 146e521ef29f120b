// Reading timestamp values of every accepted kind as UTC date-times.
#include <gtest/gtest.h>

#include "base/datetime.hpp"
#include "rovid_uve/utils/datetime_helpers.hpp"

namespace {

using base::DateTime;
using base::Json;
using rovid_uve::coerce_datetime;
using rovid_uve::from_numeric_timestamp;

struct Case {
  const char* name;
  Json value;
  const char* expected;  // ISO text of the result; nullptr = empty
};

TEST(CoerceDatetime, TableOfValues) {
  const Case cases[] = {
      {"Z suffix", "2024-05-01T10:00:00Z", "2024-05-01T10:00:00+00:00"},
      {"offset converted", "2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00+00:00"},
      {"negative offset", "2024-05-01T05:30:00-04:30", "2024-05-01T10:00:00+00:00"},
      {"naive taken as UTC", "2024-05-01T10:00:00", "2024-05-01T10:00:00+00:00"},
      {"date alone", "2024-05-01", "2024-05-01T00:00:00+00:00"},
      {"fraction", "2024-05-01T10:00:00.250Z", "2024-05-01T10:00:00.250000+00:00"},
      {"digit text", "1700000000", "2023-11-14T22:13:20+00:00"},
      {"digit text with blanks", " 1700000000 \n", "2023-11-14T22:13:20+00:00"},
      {"float text", "1700000000.5", "2023-11-14T22:13:20.500000+00:00"},
      {"exponent text", "1.7e9", "2023-11-14T22:13:20+00:00"},
      {"underscores", "1_700_000_000", "2023-11-14T22:13:20+00:00"},
      {"integer", 1700000000, "2023-11-14T22:13:20+00:00"},
      {"float", 1700000000.5, "2023-11-14T22:13:20.500000+00:00"},
      {"smallest timestamp", 1000000000, "2001-09-09T01:46:40+00:00"},
      {"just below", 999999999, nullptr},
      {"zero", 0, nullptr},
      {"negative", -5, nullptr},
      {"milliseconds not scaled", 1700000000000LL, nullptr},
      {"true", true, nullptr},
      {"false", false, nullptr},
      {"null", nullptr, nullptr},
      {"empty text", "", nullptr},
      {"words", "yesterday", nullptr},
      {"inf text", "inf", nullptr},
      {"nan text", "nan", nullptr},
      {"double underscore", "1__700000000", nullptr},
      {"list", Json::array({1700000000}), nullptr},
      {"mapping", Json::object({{"t", 1700000000}}), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = coerce_datetime(c.value);
    if (c.expected == nullptr) {
      EXPECT_FALSE(result.has_value()) << result->isoformat();
    } else {
      ASSERT_TRUE(result.has_value());
      EXPECT_TRUE(result->is_aware());
      EXPECT_EQ(result->isoformat(), c.expected);
    }
  }
}

TEST(CoerceDatetime, DateTimeValues) {
  const auto naive = DateTime(2024, 5, 1, 10, 0);
  EXPECT_EQ(coerce_datetime(naive)->isoformat(), "2024-05-01T10:00:00+00:00");
  const auto paris = DateTime(2024, 5, 1, 12, 0, 0, 0, std::chrono::hours(2));
  EXPECT_EQ(coerce_datetime(paris)->isoformat(), "2024-05-01T10:00:00+00:00");
  const auto utc = DateTime::utc(2024, 5, 1, 10, 0, 0, 7);
  EXPECT_EQ(*coerce_datetime(utc), utc);
  EXPECT_EQ(coerce_datetime(utc)->isoformat(), utc.isoformat());
  const std::optional<DateTime> none;
  EXPECT_FALSE(coerce_datetime(none).has_value());
  // Leaving the representable years at the very end gives empty.
  const auto edge = DateTime(1, 1, 1, 0, 0, 0, 0, std::chrono::hours(1));
  EXPECT_FALSE(coerce_datetime(edge).has_value());
}

TEST(FromNumericTimestamp, NumbersAndTexts) {
  EXPECT_EQ(from_numeric_timestamp(Json(1700000000))->isoformat(), "2023-11-14T22:13:20+00:00");
  EXPECT_EQ(from_numeric_timestamp(1700000000.000001)->microsecond(), 1);
  EXPECT_EQ(from_numeric_timestamp(Json("+1700000000"))->isoformat(), "2023-11-14T22:13:20+00:00");
  EXPECT_EQ(from_numeric_timestamp(Json("\u00a01700000000\u3000"))->year(), 2023);
  EXPECT_FALSE(from_numeric_timestamp(Json("2024-05-01")).has_value());
  EXPECT_FALSE(from_numeric_timestamp(Json("1e400")).has_value());
  EXPECT_FALSE(from_numeric_timestamp(Json(true)).has_value());
  EXPECT_FALSE(from_numeric_timestamp(Json(nullptr)).has_value());
  EXPECT_FALSE(from_numeric_timestamp(253402300800.0).has_value());
  EXPECT_TRUE(from_numeric_timestamp(253402300799.0).has_value());
}

TEST(ParseIso, NaiveOrAware) {
  using rovid_uve::datetime_detail::parse_iso;
  EXPECT_FALSE(parse_iso(std::nullopt).has_value());
  EXPECT_FALSE(parse_iso("").has_value());
  EXPECT_FALSE(parse_iso("2024-05-01T10:00:00")->is_aware());
  EXPECT_EQ(parse_iso("2024-05-01T12:00:00+02:00")->isoformat(), "2024-05-01T12:00:00+02:00");
  EXPECT_EQ(parse_iso("2024-05-01T10:00Z")->isoformat(), "2024-05-01T10:00:00+00:00");
  // Every Z is replaced, not only a final one.
  EXPECT_FALSE(parse_iso("2024-05-01TZ10:00").has_value());
}

}  // namespace
