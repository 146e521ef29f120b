// The field readers of the typed records: the record facility's messages for
// type mismatches, the ordinary (not strict) value conversions, and the
// reader that builds one record from a JSON object.
//
// Typed records are built from one JSON object: keys are matched to field
// names exactly, undeclared keys are dropped, every failing field is
// reported in one base::RecordValidationError (no record is produced), and
// the record keeps the set of field names the object gave, nulls included
// (`model_fields_set`). Values are checked in the ordinary way: a text field
// takes only text; an integer field also takes true/false, an integral float
// and digit text; a flag also takes 0/1 and the usual words ("true", "off",
// "yes", ...); a timestamp takes ISO 8601 text or Unix seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/datetime.hpp"
#include "base/json.hpp"
#include "base/record.hpp"

namespace rovid_uve {

// Names of the fields an object gave while a record was built.
using FieldsSet = std::set<std::string, std::less<>>;

namespace record_fields {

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

// Ordinary truth-value conversion: booleans, 0/1, and the texts
// true/false, yes/no, on/off, t/f, y/n, 1/0 in any case; otherwise none.
std::optional<bool> lax_bool(const base::Json& value);

// True for an integer (not a boolean, not a float).
inline bool is_strict_int(const base::Json& value) {
  return value.is_number_integer();
}

// --- field readers ---------------------------------------------------------

// Thrown by a field reader: the field's failures, their locations relative
// to the field ("" for the field itself, "1" for the second list element).
struct Invalid {
  std::vector<base::FieldError> errors;
};
[[noreturn]] void invalid(std::string type, std::string message, std::string sub_loc = {});

// Each reader takes the given (non-missing) value and returns the field's
// value or throws Invalid. A converter may also run a validator: a
// ValueError or TypeError it throws is the field's failure ("Value error,
// <text>", "Type error, <text>"), as the record facility reports it.
std::string as_text(const base::Json& v);
std::int64_t as_int(const base::Json& v);
bool as_bool(const base::Json& v);
// A flag as lax_bool reads it; a failure is worded "Input should be a valid
// boolean", without the parsing detail.
bool as_flag(const base::Json& v);
base::DateTime as_datetime(const base::Json& v);
// A UUID in any usual text form, returned as 36 lower-case characters.
std::string as_uuid(const base::Json& v);
// A mapping with text keys; its values stay as they are.
base::Json as_mapping(const base::Json& v);
// A list whose every element is a mapping.
std::vector<base::Json> as_mapping_list(const base::Json& v);
std::vector<std::string> as_text_list(const base::Json& v);
// One of the given texts ("Input should be 'a', 'b' or 'c'").
std::string as_choice(const base::Json& v, std::span<const std::string_view> choices);

// Integer bounds ("Input should be greater than or equal to 1").
std::int64_t at_least(std::int64_t v, std::int64_t min);
std::int64_t at_most(std::int64_t v, std::int64_t max);

// "36 lower-case characters" form of a UUID text, or empty.
std::optional<std::string> canonical_uuid(std::string_view text);

// A list whose every element is read by `read` (a record's from_json, or a
// field reader); the elements' failures are reported under their positions
// ("1.name").
template <class Read>
auto as_record_list(const base::Json& v, Read&& read) -> std::vector<std::invoke_result_t<Read, const base::Json&>> {
  if (!v.is_array()) invalid("list_type", std::string(kListType));
  Invalid failures;
  std::vector<std::invoke_result_t<Read, const base::Json&>> out;
  const auto add_all = [&](std::size_t i, const std::vector<base::FieldError>& errors) {
    for (const auto& err : errors) {
      failures.errors.push_back({base::nested_loc(std::to_string(i), err.loc), err.message, err.type});
    }
  };
  for (std::size_t i = 0; i < v.size(); ++i) {
    try {
      out.push_back(read(v[i]));
    } catch (const Invalid& e) {
      add_all(i, e.errors);
    } catch (const base::RecordValidationError& e) {
      add_all(i, e.errors());
    }
  }
  if (!failures.errors.empty()) throw failures;
  return out;
}

// Reads the fields of one record from a JSON object, collecting failures.
class Reader {
 public:
  // How a source that is no JSON object is reported: as a record
  // ("Input should be a valid dictionary or instance of <name>") or as a
  // plain mapping ("Input should be a valid dictionary").
  enum class Source { record, mapping };

  // A source that is no JSON object fails at once, naming the record.
  Reader(const base::Json& source, std::string record_name, Source kind = Source::record);

  // The raw value under `key` (marked as given), or null when absent.
  const base::Json* raw(std::string_view key);

  // A field without default: missing or null fails (unless the converter
  // accepts null). Empty when the field failed.
  template <class F>
  auto required(std::string_view key, F&& convert) -> std::optional<std::invoke_result_t<F, const base::Json&>> {
    const base::Json* v = raw(key);
    if (v == nullptr) {
      errors_.add(std::string(key), std::string(kFieldRequired), "missing");
      return std::nullopt;
    }
    return run(key, *v, convert);
  }

  // A nullable field: absent or null gives empty.
  template <class F>
  auto optional(std::string_view key, F&& convert) -> std::optional<std::invoke_result_t<F, const base::Json&>> {
    const base::Json* v = raw(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    return run(key, *v, convert);
  }

  // A field with a default value: absent gives the default; null is passed
  // to the converter (which refuses it unless the field is nullable).
  template <class F, class T>
  auto with_default(std::string_view key, F&& convert, T fallback) -> std::invoke_result_t<F, const base::Json&> {
    const base::Json* v = raw(key);
    if (v == nullptr) return fallback;
    auto result = run(key, *v, convert);
    return result ? std::move(*result) : std::move(fallback);
  }

  // A discriminator: when present it must be the text `literal`.
  void literal(std::string_view key, std::string_view literal);

  // Records "Extra inputs are not permitted" under every key of the source
  // that no read of this reader asked for; call it after the last read.
  void forbid_extra();

  // Records a failure of the field `key` (or of the record, for "").
  void fail(std::string loc, std::string message, std::string type = "value_error");
  bool failed() const noexcept { return !errors_.empty(); }
  // Throws the collected failures, if any.
  void finish() const { errors_.raise_if_any(); }

  const FieldsSet& fields_set() const noexcept { return fields_set_; }

 private:
  template <class F>
  auto run(std::string_view key, const base::Json& v, F& convert)
      -> std::optional<std::invoke_result_t<F, const base::Json&>> {
    try {
      return convert(v);
    } catch (const Invalid& e) {
      add_all(key, e.errors);
    } catch (const base::RecordValidationError& e) {
      add_all(key, e.errors());
    } catch (const base::ValueError& e) {
      errors_.add(std::string(key), std::string("Value error, ") + e.what());
    } catch (const base::TypeError& e) {
      errors_.add(std::string(key), std::string("Type error, ") + e.what(), "type_error");
    }
    return std::nullopt;
  }
  void add_all(std::string_view key, const std::vector<base::FieldError>& errors);

  const base::Json& source_;
  base::FieldErrors errors_;
  FieldsSet fields_set_;
};

}  // namespace record_fields
}  // namespace rovid_uve
