// Shared pieces of the settings records' parsing: the record facility's own
// messages for type mismatches, and the lax truth-value conversion.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/record.hpp"

namespace rovid_uve::record_fields {

inline constexpr std::string_view kFieldRequired = "Field required";
inline constexpr std::string_view kStringType = "Input should be a valid string";
inline constexpr std::string_view kBoolType = "Input should be a valid boolean";
inline constexpr std::string_view kIntType = "Input should be a valid integer";
inline constexpr std::string_view kDictType = "Input should be a valid dictionary";
inline constexpr std::string_view kListType = "Input should be a valid list";
inline constexpr std::string_view kExtraForbidden = "Extra inputs are not permitted";

// "Input should be '<literal>'".
std::string literal_message(std::string_view literal);

// The record's input must be a mapping; otherwise throws a
// base::RecordValidationError titled `title` with one error.
void require_mapping(const base::Json& data, const std::string& title);

// Records "Field required" under `key` when the mapping lacks it.
bool require_key(base::FieldErrors& errors, const base::Json& data, const std::string& key);

// A discriminator: when present it must equal `literal`.
void check_literal(base::FieldErrors& errors, const base::Json& data, const std::string& key,
                   std::string_view literal);

// Ordinary truth-value conversion: booleans, 0/1, and the texts
// true/false, yes/no, on/off, t/f, y/n, 1/0 in any case; otherwise none.
std::optional<bool> lax_bool(const base::Json& value);

// True for an integer (not a boolean, not a float).
inline bool is_strict_int(const base::Json& value) {
  return value.is_number_integer();
}

// Removes white space (blanks, tabs, line breaks and the other ASCII
// separators) at both ends.
std::string_view strip_whitespace(std::string_view text);


}  // namespace rovid_uve::record_fields
