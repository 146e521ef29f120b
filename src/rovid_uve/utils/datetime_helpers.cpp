#include "rovid_uve/utils/datetime_helpers.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "base/ascii.hpp"
#include "base/pytext.hpp"

namespace rovid_uve {
namespace datetime_detail {
namespace {

using base::ascii::is_digit;

// Digits with single underscores between them, copied without the underscores.
bool take_digits(std::string_view s, std::size_t& pos, std::string& out) {
  const std::size_t start = pos;
  while (pos < s.size()) {
    if (is_digit(s[pos])) {
      out += s[pos++];
    } else if (s[pos] == '_' && pos > start && is_digit(s[pos - 1]) && pos + 1 < s.size() &&
               is_digit(s[pos + 1])) {
      ++pos;
    } else {
      break;
    }
  }
  return pos > start;
}

}  // namespace

std::optional<double> parse_float_literal(std::string_view text) noexcept {
  try {
    const std::string_view s = base::pytext::strip_view(text);
    if (s.empty()) return std::nullopt;
    std::size_t pos = 0;
    std::string clean;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
      negative = s[0] == '-';
      clean += s[0];
      ++pos;
    }
    const std::string_view word = s.substr(pos);
    if (base::ascii::iequals(word, "inf") || base::ascii::iequals(word, "infinity")) {
      return negative ? -std::numeric_limits<double>::infinity()
                      : std::numeric_limits<double>::infinity();
    }
    if (base::ascii::iequals(word, "nan")) return std::numeric_limits<double>::quiet_NaN();
    const bool int_part = take_digits(s, pos, clean);
    bool frac_part = false;
    if (pos < s.size() && s[pos] == '.') {
      clean += s[pos++];
      frac_part = take_digits(s, pos, clean);
    }
    if (!int_part && !frac_part) return std::nullopt;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
      clean += s[pos++];
      if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) clean += s[pos++];
      if (!take_digits(s, pos, clean)) return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    double value = 0;
    const char* first = clean.data() + (clean[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, clean.data() + clean.size(), value);
    if (end != clean.data() + clean.size()) return std::nullopt;
    if (ec != std::errc()) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<base::DateTime> parse_iso(std::optional<std::string_view> value) noexcept {
  if (!value || value->empty()) return std::nullopt;
  try {
    std::string text;
    text.reserve(value->size() + 8);
    for (const char c : *value) {
      if (c == 'Z') {
        text += kZSuffix;
      } else {
        text += c;
      }
    }
    return base::DateTime::parse_iso(text);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace datetime_detail

std::optional<base::DateTime> from_numeric_timestamp(double raw_value) noexcept {
  if (raw_value < kMinNumericTimestamp) return std::nullopt;
  return base::DateTime::from_unix_seconds(raw_value);
}

std::optional<base::DateTime> from_numeric_timestamp(const base::Json& raw_value) noexcept {
  switch (raw_value.type()) {
    case base::Json::value_t::boolean:
      return from_numeric_timestamp(raw_value.get<bool>() ? 1.0 : 0.0);
    case base::Json::value_t::number_integer:
      return from_numeric_timestamp(static_cast<double>(raw_value.get<std::int64_t>()));
    case base::Json::value_t::number_unsigned:
      return from_numeric_timestamp(static_cast<double>(raw_value.get<std::uint64_t>()));
    case base::Json::value_t::number_float:
      return from_numeric_timestamp(raw_value.get<double>());
    case base::Json::value_t::string: {
      const auto number =
          datetime_detail::parse_float_literal(raw_value.get_ref<const std::string&>());
      if (!number) return std::nullopt;
      return from_numeric_timestamp(*number);
    }
    default:
      return std::nullopt;
  }
}

std::optional<base::DateTime> coerce_datetime(const base::DateTime& value) noexcept {
  try {
    if (!value.is_aware()) return value.with_offset(base::DateTime::Micros{0});
    return value.to_utc();
  } catch (...) {
    return std::nullopt;  // the conversion would leave the years 1 to 9999
  }
}

std::optional<base::DateTime> coerce_datetime(const std::optional<base::DateTime>& value) noexcept {
  if (!value) return std::nullopt;
  return coerce_datetime(*value);
}

std::optional<base::DateTime> coerce_datetime(const base::Json& value) noexcept {
  std::optional<base::DateTime> candidate;
  switch (value.type()) {
    case base::Json::value_t::boolean:
    case base::Json::value_t::number_integer:
    case base::Json::value_t::number_unsigned:
    case base::Json::value_t::number_float:
      candidate = from_numeric_timestamp(value);
      break;
    case base::Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      candidate = datetime_detail::parse_iso(std::string_view(text));
      if (!candidate) candidate = from_numeric_timestamp(value);
      break;
    }
    default:
      return std::nullopt;
  }
  return coerce_datetime(candidate);
}

}  // namespace rovid_uve
