// Calendar timestamps: a date and a time of day to the microsecond, with a
// fixed UTC offset ("aware") or without one ("naive").
//
// The forms follow the ones the platform and its other clients use:
//   * fromisoformat() reads ISO 8601 text the way Python's
//     datetime.fromisoformat does (extended or basic dates, ISO week dates,
//     any single ASCII separator, fractional seconds truncated to six digits,
//     "Z" and +HH[:MM[:SS[.ffffff]]] offsets);
//   * isoformat() writes YYYY-MM-DDTHH:MM:SS[.ffffff][+HH:MM];
//   * repr() writes the debug form datetime.datetime(2024, 3, 1, 9, 0, ...).
//
// Aware values compare and subtract by instant; naive ones by their fields.
// Ordering or subtracting a naive value against an aware one is a TypeError
// ("can't compare offset-naive and offset-aware datetimes"); == between them
// is simply false.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

class DateTime {
 public:
  using Micros = std::chrono::microseconds;

  // Builds a value from its fields. Out-of-range fields throw ValueError with
  // the familiar texts ("month must be in 1..12", "day is out of range for
  // month", ...); an offset must lie strictly within +-24 hours.
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
           int microsecond = 0, std::optional<Micros> utc_offset = std::nullopt);

  // An aware value at offset zero.
  static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0,
                      int second = 0, int microsecond = 0);
  static DateTime now_utc();

  // The instant `since_epoch` after 1970-01-01T00:00:00Z, as an aware UTC
  // value. ValueError outside the years 1 to 9999.
  static DateTime from_unix(Micros since_epoch);
  // Seconds since the epoch, the fraction rounded to the microsecond (ties to
  // even). Empty for a non-finite number or one outside the years 1 to 9999.
  static std::optional<DateTime> from_unix_seconds(double seconds) noexcept;

  // ISO 8601 text as Python's datetime.fromisoformat reads it. Unreadable
  // text throws ValueError "Invalid isoformat string: '<text>'"; readable
  // text with out-of-range fields throws that field's ValueError.
  static DateTime fromisoformat(std::string_view text);
  // The same reading; empty instead of an error.
  static std::optional<DateTime> parse_iso(std::string_view text) noexcept;

  int year() const noexcept;
  int month() const noexcept;
  int day() const noexcept;
  int hour() const noexcept;
  int minute() const noexcept;
  int second() const noexcept;
  int microsecond() const noexcept;
  // 0 = Monday ... 6 = Sunday.
  int weekday() const noexcept;

  bool is_aware() const noexcept { return offset_.has_value(); }
  std::optional<Micros> utc_offset() const noexcept;

  // Same fields, another offset label (or none); the clock time is not shifted.
  DateTime with_offset(std::optional<Micros> offset) const;
  // The same instant at another offset. A naive value throws ValueError.
  DateTime to_offset(Micros offset) const;
  DateTime to_utc() const { return to_offset(Micros{0}); }

  // The instant as time since the epoch. A naive value throws ValueError.
  Micros unix_time() const;
  // The fields as if they were UTC, as time since the epoch (any value).
  Micros wall_time() const noexcept { return Micros{wall_}; }

  // YYYY-MM-DD<sep>HH:MM:SS, ".ffffff" when the microseconds are not zero,
  // then the offset as +HH:MM (":SS" and ".ffffff" only when not zero).
  std::string isoformat(char sep = 'T') const;
  // isoformat(' '): the text form.
  std::string str() const { return isoformat(' '); }
  // datetime.datetime(2024, 3, 1, 9, 0, tzinfo=datetime.timezone.utc)
  std::string repr() const;
  // The conversions %Y %m %d %H %M %S %f %y %j %a %A %b %B %p %I %z %Z %%;
  // any other text is copied.
  std::string strftime(std::string_view format) const;

  // Shifts the fields (and so the instant); ValueError when the result
  // leaves the years 1 to 9999, whatever the size of the span.
  DateTime operator+(Micros delta) const;
  DateTime operator-(Micros delta) const;
  // The span between two values; TypeError when one is naive and the other
  // aware ("can't subtract offset-naive and offset-aware datetimes").
  friend Micros operator-(const DateTime& a, const DateTime& b);

  friend bool operator==(const DateTime& a, const DateTime& b) noexcept;
  // -1, 0 or 1; TypeError when one is naive and the other aware.
  static int compare(const DateTime& a, const DateTime& b);
  friend bool operator<(const DateTime& a, const DateTime& b) { return compare(a, b) < 0; }
  friend bool operator<=(const DateTime& a, const DateTime& b) { return compare(a, b) <= 0; }
  friend bool operator>(const DateTime& a, const DateTime& b) { return compare(a, b) > 0; }
  friend bool operator>=(const DateTime& a, const DateTime& b) { return compare(a, b) >= 0; }

 private:
  DateTime(std::int64_t wall, std::optional<std::int64_t> offset) noexcept
      : wall_(wall), offset_(offset) {}

  std::int64_t wall_ = 0;                // the fields, as microseconds since 1970-01-01
  std::optional<std::int64_t> offset_;   // microseconds east of UTC, when aware
};

// Python's timedelta debug form: datetime.timedelta(days=-1, seconds=86399).
std::string timedelta_repr(DateTime::Micros span);

}  // namespace base
