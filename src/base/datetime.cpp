#include "base/datetime.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "base/ascii.hpp"
#include "base/errors.hpp"
#include "base/pyrepr.hpp"

namespace base {
namespace {

constexpr std::int64_t kUsPerSecond = 1'000'000;
constexpr std::int64_t kUsPerDay = 86'400 * kUsPerSecond;
constexpr std::int64_t kUsPerHour = 3'600 * kUsPerSecond;
// Days from 1970-01-01 to 0001-01-01 and to 10000-01-01.
constexpr std::int64_t kMinDay = -719'162;
constexpr std::int64_t kMaxDayExclusive = 2'932'897;

// Howard Hinnant's civil calendar conversions (proleptic Gregorian).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) noexcept {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  int year;
  int month;
  int day;
};

constexpr Civil civil_from_days(std::int64_t z) noexcept {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

constexpr bool is_leap(int y) noexcept { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

constexpr int days_in_month(int y, int m) noexcept {
  constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

// Floor division and the matching remainder.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
// Computed from the truncated remainder, so it cannot overflow even for
// the most negative value.
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) noexcept {
  const std::int64_t r = a % b;
  return r != 0 && ((r < 0) != (b < 0)) ? r + b : r;
}

constexpr bool wall_in_range(std::int64_t wall) noexcept {
  const std::int64_t day = floor_div(wall, kUsPerDay);
  return day >= kMinDay && day < kMaxDayExclusive;
}

// Weekday of a day count since 1970-01-01, 0 = Monday.
constexpr int weekday_of(std::int64_t days) noexcept {
  return static_cast<int>(floor_mod(days + 3, 7));
}

std::string two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// `value` (0 <= value < 10^width) in exactly `width` digits.
void append_digits(std::string& out, int value, int width) {
  char digits[8];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

// "+HH:MM", with ":SS" and ".ffffff" only when not zero.
std::string offset_text(std::int64_t offset, bool colons) {
  std::string out;
  out.reserve(16);
  out += offset < 0 ? '-' : '+';
  std::int64_t v = offset < 0 ? -offset : offset;
  const int us = static_cast<int>(v % kUsPerSecond);
  v /= kUsPerSecond;
  const int s = static_cast<int>(v % 60);
  v /= 60;
  const int m = static_cast<int>(v % 60);
  const int h = static_cast<int>(v / 60);
  append_digits(out, h, 2);
  if (colons) out += ':';
  append_digits(out, m, 2);
  if (s != 0 || us != 0) {
    if (colons) out += ':';
    append_digits(out, s, 2);
  }
  if (us != 0) {
    out += '.';
    append_digits(out, us, 6);
  }
  return out;
}

// --- ISO 8601 reading, after CPython's datetime.fromisoformat -------------

struct IsoResult {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, microsecond = 0;
  bool aware = false;
  std::int64_t offset_us = 0;
};

using ascii::is_digit;

class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  // The character at i, or NUL past the end (as a C string would read).
  char at(std::size_t i) const noexcept { return i < s_.size() ? s_[i] : '\0'; }
  std::size_t size() const noexcept { return s_.size(); }

  // Reads n digits at pos into out; false when one is no digit.
  bool digits(std::size_t& pos, int n, int& out) const noexcept {
    int v = 0;
    for (int i = 0; i < n; ++i) {
      const char c = at(pos);
      if (!is_digit(c)) return false;
      v = v * 10 + (c - '0');
      ++pos;
    }
    out = v;
    return true;
  }

 private:
  std::string_view s_;
};

// Where the date ends (the separator's position), as CPython decides it.
std::optional<std::size_t> find_separator(const Cursor& c) {
  const std::size_t len = c.size();
  if (len == 7) return 7;
  if (c.at(4) == '-') {
    if (c.at(5) == 'W') {
      if (len < 8) return std::nullopt;
      if (len > 8 && c.at(8) == '-') {
        if (len == 9) return std::nullopt;
        if (len > 10 && is_digit(c.at(10))) return 8;
        return 10;
      }
      return 8;
    }
    return 10;
  }
  if (c.at(4) == 'W') {
    std::size_t idx = 7;
    while (idx < len && is_digit(c.at(idx))) ++idx;
    if (idx < 9) return idx;
    return idx % 2 == 0 ? 7 : 8;
  }
  return 8;
}

// ISO year, week and weekday (1..7) to a calendar date.
bool iso_week_to_date(int iso_year, int week, int weekday, IsoResult& r) {
  const std::int64_t jan1 = days_from_civil(iso_year, 1, 1);
  const int first_weekday = weekday_of(jan1);
  if (week <= 0 || week >= 53) {
    bool ok = false;
    if (week == 53) ok = first_weekday == 3 || (first_weekday == 2 && is_leap(iso_year));
    if (!ok) return false;
  }
  if (weekday <= 0 || weekday >= 8) return false;
  std::int64_t monday = jan1 - first_weekday;
  if (first_weekday > 3) monday += 7;
  const Civil d = civil_from_days(monday + (week - 1) * 7 + weekday - 1);
  r.year = d.year;
  r.month = d.month;
  r.day = d.day;
  return true;
}

bool parse_date(const Cursor& c, std::size_t len, IsoResult& r) {
  std::size_t p = 0;
  if (!c.digits(p, 4, r.year)) return false;
  const bool sep = c.at(p) == '-';
  if (sep) ++p;
  if (c.at(p) == 'W') {
    ++p;
    int week = 0;
    int weekday = 1;
    if (!c.digits(p, 2, week)) return false;
    if (p < len) {
      if (sep && c.at(p++) != '-') return false;
      if (!c.digits(p, 1, weekday)) return false;
    }
    return iso_week_to_date(r.year, week, weekday, r);
  }
  if (!c.digits(p, 2, r.month)) return false;
  if (sep && c.at(p++) != '-') return false;
  return c.digits(p, 2, r.day);
}

// HH[:?MM[:?SS[{.,}ffffff...]]] between begin and end, read exactly as
// CPython's C reader does (its leniencies included). Returns -1 on failure,
// else whether the character at which reading stopped is not the text's end.
int parse_hms(const Cursor& c, std::size_t begin, std::size_t end, int vals[4]) {
  vals[0] = vals[1] = vals[2] = vals[3] = 0;
  std::size_t p = begin;
  bool has_sep = true;
  for (int i = 0; i < 3; ++i) {
    if (!c.digits(p, 2, vals[i])) return -1;
    const char ch = c.at(p++);
    if (i == 0) has_sep = ch == ':';
    if (p >= end) return ch != '\0' ? 1 : 0;
    if (has_sep && ch == ':') continue;
    if (ch == '.' || ch == ',') break;
    if (has_sep) return -1;
    --p;  // basic form: the next field follows at once
  }
  // Fraction: six digits at most count, further digits are skipped.
  const std::size_t to_parse = std::min<std::size_t>(end - p, 6);
  int us = 0;
  if (!c.digits(p, static_cast<int>(to_parse), us)) return -1;
  for (std::size_t i = to_parse; i < 6; ++i) us *= 10;
  vals[3] = us;
  while (is_digit(c.at(p))) ++p;
  return c.at(p) != '\0' ? 1 : 0;
}

bool parse_time(const Cursor& c, std::size_t begin, IsoResult& r) {
  const std::size_t end = c.size();
  std::size_t tz = begin;
  do {
    const char ch = c.at(tz);
    if (ch == 'Z' || ch == '+' || ch == '-') break;
  } while (++tz < end);
  int vals[4];
  const int rv = parse_hms(c, begin, tz, vals);
  if (rv < 0) return false;
  r.hour = vals[0];
  r.minute = vals[1];
  r.second = vals[2];
  r.microsecond = vals[3];
  if (tz == end) return rv == 0;
  if (c.at(tz) == 'Z') {
    r.aware = true;
    r.offset_us = 0;
    return tz + 1 == end;
  }
  const std::int64_t sign = c.at(tz) == '-' ? -1 : 1;
  int tv[4];
  if (parse_hms(c, tz + 1, end, tv) != 0) return false;
  r.aware = true;
  const std::int64_t whole_seconds = tv[0] * 3600LL + tv[1] * 60LL + tv[2];
  // As in Python, an offset of no whole seconds is UTC (a fraction is dropped).
  r.offset_us = whole_seconds == 0 ? 0 : sign * (whole_seconds * kUsPerSecond + tv[3]);
  return true;
}

std::optional<IsoResult> parse_iso_fields(std::string_view text) {
  if (text.size() < 7) return std::nullopt;
  const Cursor c(text);
  const auto sep = find_separator(c);
  if (!sep) return std::nullopt;
  IsoResult r;
  if (!parse_date(c, *sep, r)) return std::nullopt;
  if (text.size() > *sep) {
    if (!parse_time(c, *sep + 1, r)) return std::nullopt;
  }
  return r;
}

DateTime build(const IsoResult& r) {
  std::optional<DateTime::Micros> offset;
  if (r.aware) offset = DateTime::Micros{r.offset_us};
  return DateTime(r.year, r.month, r.day, r.hour, r.minute, r.second, r.microsecond, offset);
}

constexpr std::array<const char*, 7> kDayAbbr{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 7> kDayName{"Monday", "Tuesday", "Wednesday", "Thursday",
                                              "Friday", "Saturday", "Sunday"};
constexpr std::array<const char*, 12> kMonAbbr{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kMonName{"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};

}  // namespace

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second,
                   int microsecond, std::optional<Micros> utc_offset) {
  if (year < 1 || year > 9999) throw ValueError("year " + std::to_string(year) + " is out of range");
  if (month < 1 || month > 12) throw ValueError("month must be in 1..12");
  if (day < 1 || day > days_in_month(year, month)) throw ValueError("day is out of range for month");
  if (hour < 0 || hour > 23) throw ValueError("hour must be in 0..23");
  if (minute < 0 || minute > 59) throw ValueError("minute must be in 0..59");
  if (second < 0 || second > 59) throw ValueError("second must be in 0..59");
  if (microsecond < 0 || microsecond > 999999) throw ValueError("microsecond must be in 0..999999");
  if (utc_offset) {
    const auto us = utc_offset->count();
    if (us <= -24 * kUsPerHour || us >= 24 * kUsPerHour) {
      throw ValueError(
          "offset must be a timedelta strictly between -timedelta(hours=24) and "
          "timedelta(hours=24), not " + timedelta_repr(*utc_offset) + ".");
    }
    offset_ = us;
  }
  wall_ = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kUsPerDay +
          ((hour * 60LL + minute) * 60LL + second) * kUsPerSecond + microsecond;
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second,
                       int microsecond) {
  return DateTime(year, month, day, hour, minute, second, microsecond, Micros{0});
}

DateTime DateTime::now_utc() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return from_unix(std::chrono::duration_cast<Micros>(now));
}

DateTime DateTime::from_unix(Micros since_epoch) {
  if (!wall_in_range(since_epoch.count())) throw ValueError("year is out of range");
  return DateTime(since_epoch.count(), std::int64_t{0});
}

std::optional<DateTime> DateTime::from_unix_seconds(double seconds) noexcept {
  if (!std::isfinite(seconds)) return std::nullopt;
  // Outside this window the value is out of range anyway; the check keeps
  // the integer conversions below defined.
  if (seconds < -7e10 || seconds > 3e11) return std::nullopt;
  double whole = 0;
  const double frac = std::modf(seconds, &whole);
  auto us = static_cast<std::int64_t>(std::nearbyint(frac * 1e6));  // ties to even
  auto secs = static_cast<std::int64_t>(whole);
  if (us >= kUsPerSecond) {
    secs += 1;
    us -= kUsPerSecond;
  } else if (us < 0) {
    secs -= 1;
    us += kUsPerSecond;
  }
  const std::int64_t total = secs * kUsPerSecond + us;
  if (!wall_in_range(total)) return std::nullopt;
  return DateTime(total, std::int64_t{0});
}

DateTime DateTime::fromisoformat(std::string_view text) {
  const auto fields = parse_iso_fields(text);
  if (!fields) throw ValueError("Invalid isoformat string: " + py_repr(text));
  return build(*fields);
}

std::optional<DateTime> DateTime::parse_iso(std::string_view text) noexcept {
  try {
    const auto fields = parse_iso_fields(text);
    if (!fields) return std::nullopt;
    return build(*fields);
  } catch (...) {
    return std::nullopt;
  }
}

int DateTime::year() const noexcept { return civil_from_days(floor_div(wall_, kUsPerDay)).year; }
int DateTime::month() const noexcept { return civil_from_days(floor_div(wall_, kUsPerDay)).month; }
int DateTime::day() const noexcept { return civil_from_days(floor_div(wall_, kUsPerDay)).day; }
int DateTime::hour() const noexcept {
  return static_cast<int>(floor_mod(wall_, kUsPerDay) / kUsPerHour);
}
int DateTime::minute() const noexcept {
  return static_cast<int>(floor_mod(wall_, kUsPerHour) / (60 * kUsPerSecond));
}
int DateTime::second() const noexcept {
  return static_cast<int>(floor_mod(wall_, 60 * kUsPerSecond) / kUsPerSecond);
}
int DateTime::microsecond() const noexcept { return static_cast<int>(floor_mod(wall_, kUsPerSecond)); }
int DateTime::weekday() const noexcept { return weekday_of(floor_div(wall_, kUsPerDay)); }

std::optional<DateTime::Micros> DateTime::utc_offset() const noexcept {
  if (!offset_) return std::nullopt;
  return Micros{*offset_};
}

DateTime DateTime::with_offset(std::optional<Micros> offset) const {
  if (offset) {
    const auto us = offset->count();
    if (us <= -24 * kUsPerHour || us >= 24 * kUsPerHour) {
      throw ValueError(
          "offset must be a timedelta strictly between -timedelta(hours=24) and "
          "timedelta(hours=24), not " + timedelta_repr(*offset) + ".");
    }
    return DateTime(wall_, us);
  }
  return DateTime(wall_, std::nullopt);
}

DateTime DateTime::to_offset(Micros offset) const {
  const Micros instant = unix_time();
  const DateTime labelled = with_offset(offset);  // checks the offset's range
  const std::int64_t wall = instant.count() + offset.count();
  if (!wall_in_range(wall)) throw ValueError("date value out of range");
  return DateTime(wall, labelled.offset_);
}

DateTime::Micros DateTime::unix_time() const {
  if (!offset_) throw ValueError("a naive datetime names no instant");
  return Micros{wall_ - *offset_};
}

std::string DateTime::isoformat(char sep) const {
  // Written digit by digit: every captured run event gets one of these.
  const Civil d = civil_from_days(floor_div(wall_, kUsPerDay));
  std::string out;
  out.reserve(32);
  append_digits(out, d.year, 4);
  out += '-';
  append_digits(out, d.month, 2);
  out += '-';
  append_digits(out, d.day, 2);
  out += sep;
  append_digits(out, hour(), 2);
  out += ':';
  append_digits(out, minute(), 2);
  out += ':';
  append_digits(out, second(), 2);
  if (const int us = microsecond(); us != 0) {
    out += '.';
    append_digits(out, us, 6);
  }
  if (offset_) out += offset_text(*offset_, true);
  return out;
}

std::string DateTime::repr() const {
  std::string out = "datetime.datetime(" + std::to_string(year()) + ", " + std::to_string(month()) +
                    ", " + std::to_string(day()) + ", " + std::to_string(hour()) + ", " +
                    std::to_string(minute());
  if (second() != 0 || microsecond() != 0) out += ", " + std::to_string(second());
  if (microsecond() != 0) out += ", " + std::to_string(microsecond());
  if (offset_) {
    out += ", tzinfo=";
    out += *offset_ == 0 ? "datetime.timezone.utc"
                         : "datetime.timezone(" + timedelta_repr(Micros{*offset_}) + ")";
  }
  return out + ")";
}

std::string DateTime::strftime(std::string_view format) const {
  std::string out;
  const Civil d = civil_from_days(floor_div(wall_, kUsPerDay));
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    const char f = format[++i];
    char buf[32];
    switch (f) {
      case 'Y': out += std::to_string(d.year); break;  // unpadded, as the C library writes it
      case 'y': out += two(d.year % 100); break;
      case 'm': out += two(d.month); break;
      case 'd': out += two(d.day); break;
      case 'H': out += two(hour()); break;
      case 'I': out += two(hour() % 12 == 0 ? 12 : hour() % 12); break;
      case 'p': out += hour() < 12 ? "AM" : "PM"; break;
      case 'M': out += two(minute()); break;
      case 'S': out += two(second()); break;
      case 'f': std::snprintf(buf, sizeof buf, "%06d", microsecond()); out += buf; break;
      case 'j': {
        const auto doy = floor_div(wall_, kUsPerDay) - days_from_civil(d.year, 1, 1) + 1;
        std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(doy));
        out += buf;
        break;
      }
      case 'a': out += kDayAbbr[static_cast<std::size_t>(weekday())]; break;
      case 'A': out += kDayName[static_cast<std::size_t>(weekday())]; break;
      case 'b': out += kMonAbbr[static_cast<std::size_t>(d.month - 1)]; break;
      case 'B': out += kMonName[static_cast<std::size_t>(d.month - 1)]; break;
      case 'z': if (offset_) out += offset_text(*offset_, false); break;
      case 'Z':
        if (offset_) out += *offset_ == 0 ? "UTC" : "UTC" + offset_text(*offset_, true);
        break;
      case '%': out += '%'; break;
      default: out += '%'; out += f; break;
    }
  }
  return out;
}

DateTime DateTime::operator+(Micros delta) const {
  std::int64_t wall = 0;
  if (__builtin_add_overflow(wall_, delta.count(), &wall) || !wall_in_range(wall)) {
    throw ValueError("date value out of range");
  }
  return DateTime(wall, offset_);
}

DateTime DateTime::operator-(Micros delta) const {
  std::int64_t wall = 0;
  if (__builtin_sub_overflow(wall_, delta.count(), &wall) || !wall_in_range(wall)) {
    throw ValueError("date value out of range");
  }
  return DateTime(wall, offset_);
}

DateTime::Micros operator-(const DateTime& a, const DateTime& b) {
  if (a.is_aware() != b.is_aware()) {
    throw TypeError("can't subtract offset-naive and offset-aware datetimes");
  }
  if (!a.is_aware()) return DateTime::Micros{a.wall_ - b.wall_};
  return a.unix_time() - b.unix_time();
}

bool operator==(const DateTime& a, const DateTime& b) noexcept {
  if (a.is_aware() != b.is_aware()) return false;
  if (!a.is_aware()) return a.wall_ == b.wall_;
  return a.wall_ - *a.offset_ == b.wall_ - *b.offset_;
}

int DateTime::compare(const DateTime& a, const DateTime& b) {
  if (a.is_aware() != b.is_aware()) {
    throw TypeError("can't compare offset-naive and offset-aware datetimes");
  }
  const std::int64_t x = a.is_aware() ? a.wall_ - *a.offset_ : a.wall_;
  const std::int64_t y = b.is_aware() ? b.wall_ - *b.offset_ : b.wall_;
  return x < y ? -1 : (x > y ? 1 : 0);
}

std::string timedelta_repr(DateTime::Micros span) {
  const std::int64_t us_total = span.count();
  const std::int64_t days = floor_div(us_total, kUsPerDay);
  const std::int64_t rest = floor_mod(us_total, kUsPerDay);
  const std::int64_t seconds = rest / kUsPerSecond;
  const std::int64_t micros = rest % kUsPerSecond;
  std::string parts;
  auto add = [&parts](const char* name, std::int64_t v) {
    if (v == 0) return;
    if (!parts.empty()) parts += ", ";
    parts += name;
    parts += '=';
    parts += std::to_string(v);
  };
  add("days", days);
  add("seconds", seconds);
  add("microseconds", micros);
  return "datetime.timedelta(" + (parts.empty() ? std::string("0") : parts) + ")";
}

}  // namespace base
