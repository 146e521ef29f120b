// YAML reading and writing over the dynamic value type.
//
// Reading follows the YAML 1.1 type rules of a safe loader: plain scalars
// become null (~, null, Null, NULL, empty), booleans (yes/no, true/false,
// on/off in their three spellings), integers (decimal, 0b binary, 0 octal,
// 0x hexadecimal, base-60 with ":", "_" between digits), floats (a dot is
// required; .inf, -.inf, .nan), dates and date-times; everything else is
// text; "<<" is a merge key and "=" text only as keys. Quoted and block
// scalars are text unless tagged "!". The standard tags (!!str, !!int,
// !!float, !!bool, !!null, !!timestamp, !!map, !!seq) read their text the
// way Python's int(), float() and date types do; any other tag is refused.
// Merge keys are applied, a later merge key's entries over an earlier one's
// and the mapping's own entries over all merged ones. Keys that are equal
// as values (1, 1.0 and true) are one key: the first one's text with the
// last one's value. A stream that is not UTF-8, or holds a character outside
// YAML's printable set (other than as an escape in a double-quoted scalar),
// is refused; so are tabs outside quoted scalars, block scalars and
// comments. Aliases may not expand a document past 2,000,000 nodes or
// 64 MiB of text (or the text's own size, when larger).
//
// Dates and date-times have no JSON form; they are read as their text:
// "2024-01-31" for a date, "2024-01-31 10:00:00[.ffffff][+HH:MM]" for a
// date-time (the offset only when the scalar gave a zone).
//
// Writing produces block style with the mapping's own key order, writes
// non-ASCII text as it is, and quotes every text that would otherwise read
// back as another type, so that yaml_loads(yaml_dumps(v)) == v for any
// value without dates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.hpp"
#include "base/json.hpp"

namespace base {

// A YAML text that does not parse, holds more than one document or uses an
// unsupported tag. Not a kind of ValueError. The message ends with the
// source name and position: `  in "<name>", line L, column C`, or
// `  in "<name>", position N` (in characters) for a refused character.
class YAMLError : public Exception {
 public:
  using Exception::Exception;
  std::string_view type_name() const noexcept override { return "YAMLError"; }
};

// Loads exactly one YAML document; an empty stream (or comments only) gives
// null. `source_name` names the text in error messages (a file name).
// YAMLError for text that does not parse; a value of a known type that
// cannot exist (2023-02-29, !!int abc) fails the way that type does:
// ValueError ("day is out of range for month", "invalid literal for int()
// with base 10: 'abc'"), KeyError for a !!bool that is no boolean word,
// IndexError for an empty !!int or !!float, AttributeError for a
// !!timestamp that is no date.
Json yaml_loads(std::string_view text, std::string_view source_name = "<unicode string>");

struct YamlDumpOptions {
  // Spaces per nesting level of mappings.
  int indent = 2;
  // JSON pointers ("/instruction") of texts written as literal blocks ("|")
  // when they hold a line feed and a literal block can hold them exactly.
  std::vector<std::string> literal_paths;
  // Text outside ASCII written as escapes in double-quoted scalars, so the
  // document is pure ASCII.
  bool ascii_only = false;
  // Every text value of a mapping or item of a sequence that holds a line
  // break, or has at least `literal_min_length` characters (when non-zero),
  // is written as a literal block where a literal block can hold it exactly.
  bool literal_texts = false;
  std::size_t literal_min_length = 0;
};

// Writes one YAML document ending with a line break.
std::string yaml_dumps(const Json& value, const YamlDumpOptions& options = {});

// A character a YAML stream may hold as it is (others only as escapes in
// double-quoted scalars).
bool yaml_printable(char32_t c);

// The type a plain scalar of this text reads as under the YAML 1.1 rules:
// "null", "bool", "int", "float", "timestamp", "merge", "value" or "str".
std::string_view yaml_resolve_plain(std::string_view text);

}  // namespace base
