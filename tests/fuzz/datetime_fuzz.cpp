// ISO timestamps over arbitrary text. The input's first line is read as a
// timestamp; the rest gives a time span (its first eight bytes) and a
// strftime format.
//
// Promises checked:
//   - unreadable text or impossible fields fail with ValueError only, and
//     parse_iso answers exactly when fromisoformat does, with the same
//     value;
//   - isoformat (with "T", " " or another ASCII separator) reads back as the
//     same fields and the same offset, so the same instant;
//   - an aware value's Unix time gives back the same instant (or a
//     ValueError outside the calendar); shifting to UTC keeps the instant;
//   - shifting by a time span stays exact or fails with ValueError, and the
//     span between the result and the start is that span;
//   - repr and strftime never fail; a span of any 64-bit size has its debug
//     form and its [-]H:MM:SS form.
#include <cstring>
#include <string>

#include "base/datetime.hpp"
#include "fuzz_support.hpp"
#include "rovid_uve/models/agent_runs.hpp"

namespace {

using base::DateTime;

void check_same(const DateTime& a, const DateTime& b, std::string_view what) {
  FUZZ_CHECK(a == b && a.wall_time() == b.wall_time() && a.utc_offset() == b.utc_offset(),
             std::string(what) + ": " + a.isoformat() + " vs " + b.isoformat());
}

void check_round_trip(const DateTime& value, char sep) {
  const std::string text = value.isoformat(sep);
  std::optional<DateTime> again;
  if (!fuzz::accepts([&] { again = DateTime::fromisoformat(text); })) fuzz::fail("isoformat does not read back", text);
  check_same(*again, value, text);
}

// The span's debug form and its HH:MM:SS form, over the whole 64-bit range.
void check_span_texts(DateTime::Micros span) {
  const std::string repr = base::timedelta_repr(span);
  FUZZ_CHECK(repr.starts_with("datetime.timedelta(") && repr.ends_with(")"), repr);
  const std::string hms = rovid_uve::format_hms(span);
  const std::size_t first = hms.find(':');
  FUZZ_CHECK(first != std::string::npos && first > 0 && hms.size() == first + 6 && hms[first + 3] == ':', hms);
  for (std::size_t i = hms[0] == '-' ? 1 : 0; i < hms.size(); ++i) {
    FUZZ_CHECK(i == first || i == first + 3 || (hms[i] >= '0' && hms[i] <= '9'), hms);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const std::size_t newline = input.find('\n');
  const std::string_view text = input.substr(0, newline);
  std::string_view rest = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  std::optional<DateTime> value;
  try {
    value = DateTime::fromisoformat(text);
  } catch (const base::ValueError&) {
  } catch (const std::exception& e) {
    fuzz::fail(std::string("fromisoformat raised ") + typeid(e).name(), e.what());
  }
  const std::optional<DateTime> quiet = DateTime::parse_iso(text);
  FUZZ_CHECK(quiet.has_value() == value.has_value(), std::string(text));
  if (!value) return 0;
  check_same(*quiet, *value, text);

  check_round_trip(*value, 'T');
  check_round_trip(*value, ' ');
  check_round_trip(*value, 'x');
  FUZZ_CHECK(value->str() == value->isoformat(' '), value->str());
  value->repr();

  if (value->is_aware()) {
    const auto instant = value->unix_time();
    // The instant may lie outside the calendar's years once the offset is
    // taken off (0001-01-01T00:00+01:00); that is a ValueError.
    std::optional<DateTime> back;
    if (fuzz::accepts([&] { back = DateTime::from_unix(instant); })) {
      FUZZ_CHECK(*back == *value && back->unix_time() == instant, value->isoformat());
    }
    std::optional<DateTime> utc;
    if (fuzz::accepts([&] { utc = value->to_utc(); })) {
      FUZZ_CHECK(utc->unix_time() == instant && utc->utc_offset() == DateTime::Micros{0}, value->isoformat());
    }
  }

  if (rest.size() >= 8) {
    std::int64_t raw;
    std::memcpy(&raw, rest.data(), 8);
    rest.remove_prefix(8);
    const DateTime::Micros span{raw};
    std::optional<DateTime> shifted;
    if (fuzz::accepts([&] { shifted = *value + span; })) {
      FUZZ_CHECK(*shifted - *value == span, shifted->isoformat() + " - " + value->isoformat());
    }
    check_span_texts(span);
    check_span_texts(DateTime::Micros{raw >> 40});
  }
  value->strftime(rest);
  return 0;
}
