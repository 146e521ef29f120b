#include "rovid_uve/utils/datetime_helpers.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "base/pytext.hpp"

namespace rovid_uve {
namespace datetime_detail {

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
      const auto number = base::pytext::to_float(raw_value.get_ref<const std::string&>());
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
