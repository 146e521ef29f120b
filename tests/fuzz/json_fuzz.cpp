// The JSON reader (base::loads) and writer (base::dumps) over arbitrary text.
//
// Promises checked:
//   - text that does not parse is refused with ValueError only;
//   - a parsed value written with dumps reads back as the same value, in
//     every writer form (compact, indented, non-ASCII kept, canonical), and
//     writing it again gives the same text;
//   - the writer's ASCII form holds ASCII only.
#include <string>

#include "base/json.hpp"
#include "fuzz_support.hpp"

namespace {

void check_round_trip(const base::Json& value, const base::DumpOptions& options, const std::string& reference) {
  const std::string text = base::dumps(value, options);
  base::Json again;
  try {
    again = base::loads(text);
  } catch (const base::ValueError& e) {
    fuzz::fail("written JSON does not read back", std::string(e.what()) + ": " + text);
  }
  // Compared by their text, so that NaN equals itself; sorting keys changes
  // the order, which the canonical form ignores.
  if (options.sort_keys) {
    FUZZ_CHECK(base::dumps_canonical(again) == base::dumps_canonical(value), text);
  } else {
    FUZZ_CHECK(base::dumps(again) == reference, text + " | " + reference);
  }
  FUZZ_CHECK(base::dumps(again, options) == text, text);
  if (options.ensure_ascii) {
    for (unsigned char c : text) FUZZ_CHECK(c < 0x80, text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  base::Json value;
  bool parsed = false;
  try {
    value = base::loads(text);
    parsed = true;
  } catch (const base::ValueError&) {
  } catch (const std::exception& e) {
    fuzz::fail(std::string("loads raised something other than ValueError: ") + typeid(e).name(), e.what());
  }
  if (!parsed) return 0;

  std::string compact;
  if (!fuzz::accepts([&] { compact = base::dumps(value); })) fuzz::fail("a parsed value cannot be written");
  check_round_trip(value, {}, compact);
  check_round_trip(value, {.indent = 2}, compact);
  check_round_trip(value, {.indent = 0, .ensure_ascii = false}, compact);
  check_round_trip(value, {.item_separator = ",", .key_separator = ":", .sort_keys = true}, compact);
  const std::string canonical = base::dumps_canonical(value);
  FUZZ_CHECK(base::dumps_canonical(base::loads(canonical)) == canonical, canonical);
  return 0;
}
