#include "rovid_uve/utils/rendering/timing.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "base/ascii.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/utils/rendering/detail/timing_internal.hpp"

namespace rovid_uve {

namespace timing_detail {

namespace {
// Below 2^63, so the conversion to a 64-bit integer is defined.
constexpr double kInt64Bound = 9223372036854775808.0;
}  // namespace

std::optional<std::int64_t> round_milliseconds(double seconds) {
  const double millis = std::nearbyint(seconds * 1000.0);
  if (!std::isfinite(millis) || millis >= kInt64Bound || millis < -kInt64Bound) return std::nullopt;
  return static_cast<std::int64_t>(millis);
}

std::int64_t elapsed_milliseconds(double now, double started_at) {
  const double millis = std::trunc((now - started_at) * 1000.0);
  if (!std::isfinite(millis) || millis >= kInt64Bound || millis < -kInt64Bound) return 0;
  return static_cast<std::int64_t>(millis);
}

}  // namespace timing_detail

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits with single underscores between them, from pos; the digits go to
// out. Returns how many digits were read; pos stops after the last digit.
std::size_t read_digits(std::string_view text, std::size_t& pos, std::string& out) {
  std::size_t count = 0;
  while (pos < text.size()) {
    if (is_digit(text[pos])) {
      out += text[pos++];
      ++count;
    } else if (text[pos] == '_' && count > 0 && pos + 1 < text.size() && is_digit(text[pos + 1])) {
      ++pos;
    } else {
      break;
    }
  }
  return count;
}

std::optional<double> parse_float_literal(std::string_view raw) {
  const std::string_view text = base::pytext::strip_view(raw);
  if (text.empty() || text.size() > 4096) return std::nullopt;
  std::size_t pos = 0;
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') negative = text[pos++] == '-';
  const std::string word = base::ascii::lower(text.substr(pos));
  if (word == "inf" || word == "infinity") {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (word == "nan") return std::numeric_limits<double>::quiet_NaN();

  std::string integer, fraction, exponent;
  const std::size_t int_digits = read_digits(text, pos, integer);
  std::size_t frac_digits = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    frac_digits = read_digits(text, pos, fraction);
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  bool exp_negative = false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) exp_negative = text[pos++] == '-';
    if (read_digits(text, pos, exponent) == 0) return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  std::string literal = integer.empty() ? "0" : integer;
  if (!fraction.empty()) literal += "." + fraction;
  if (!exponent.empty()) literal += std::string(exp_negative ? "e-" : "e") + exponent;
  double value = 0.0;
  const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large gives infinity, too small zero: judge the decimal magnitude.
    const auto first_nonzero = integer.find_first_not_of('0');
    long long magnitude = 0;
    if (first_nonzero != std::string::npos) {
      magnitude = static_cast<long long>(integer.size() - first_nonzero);
    } else {
      const auto lead = fraction.find_first_not_of('0');
      magnitude = lead == std::string::npos ? -1 : -static_cast<long long>(lead);
    }
    long long exp_value = 0;
    for (char c : exponent) {
      exp_value = std::min<long long>(exp_value * 10 + (c - '0'), 1'000'000'000);
    }
    magnitude += exp_negative ? -exp_value : exp_value;
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<double> coerce_server_time(const base::Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parse_float_literal(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> calculate_timeline_duration(std::optional<double> start_server,
                                                  std::optional<double> end_server,
                                                  std::optional<double> start_monotonic,
                                                  std::optional<double> end_monotonic) {
  // A NaN difference loses the comparison and leaves 0.
  const auto clamp = [](double diff) { return diff > 0.0 ? diff : 0.0; };
  if (start_server && end_server) return clamp(*end_server - *start_server);
  if (start_monotonic && end_monotonic) return clamp(*end_monotonic - *start_monotonic);
  return std::nullopt;
}

}  // namespace rovid_uve
