// The dynamic value type and the one JSON writer of the code base.
//
// Everything observable (files, request bodies, digests, printed output) is
// written with dumps(), whose forms match the reference client's: separators,
// indentation, ASCII escaping with lower-case \uXXXX and surrogate pairs, and
// the shortest round-trip float text. nlohmann's own dump() writes different
// float and separator forms and must not be used for observable JSON.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace base {

// Member order is kept as inserted (it is observable almost everywhere).
using Json = nlohmann::ordered_json;

struct DumpOptions {
  // Spaces per level; none writes everything on one line.
  std::optional<int> indent;
  // Between items; by default ", " on one line and "," when indented.
  std::optional<std::string> item_separator;
  // Between a key and its value.
  std::string key_separator = ": ";
  bool sort_keys = false;
  // Escape every non-ASCII character as \uXXXX.
  bool ensure_ascii = true;
  // Write NaN and infinities as NaN / Infinity; otherwise they are a ValueError.
  bool allow_nan = true;
};

std::string dumps(const Json& value, const DumpOptions& options = {});

// The compact form (",", ":") with sorted keys, used for digests.
std::string dumps_canonical(const Json& value, bool ensure_ascii = true);

// Parses JSON text keeping member order. Invalid text throws ValueError with
// a message that names the line and column.
Json loads(std::string_view text);

}  // namespace base
