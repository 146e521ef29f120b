// The language-model record, the plain terminal renderer, and the field
// readers that the platform's typed records share.
//
// Typed records are built from one JSON object: keys are matched to field
// names exactly, undeclared keys are dropped, every failing field is
// reported in one base::RecordValidationError (no record is produced), and
// the record keeps the set of field names the object gave, nulls included
// (`model_fields_set`). Values are checked in the ordinary, not strict, way:
// a text field takes only text; an integer field also takes true/false, an
// integral float and digit text; a flag also takes 0/1 and the usual words
// ("true", "off", "yes", ...); a timestamp takes ISO 8601 text or Unix
// seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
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

namespace record {

// Thrown by a field reader: the field's failures, their locations relative
// to the field ("" for the field itself, "1" for the second list element).
struct Invalid {
  std::vector<base::FieldError> errors;
};
[[noreturn]] void invalid(std::string type, std::string message, std::string sub_loc = {});

// Field readers: each takes the given (non-missing) value and returns the
// field's value or throws Invalid.
std::string as_text(const base::Json& v);
std::int64_t as_int(const base::Json& v);
bool as_bool(const base::Json& v);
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

// Reads the fields of one record from a JSON object, collecting failures.
class Reader {
 public:
  // A source that is no JSON object fails at once, naming the record.
  Reader(const base::Json& source, std::string record_name);

  // The raw value under `key` (marked as given), or null when absent.
  const base::Json* raw(std::string_view key);

  // A field without default: missing or null fails (unless the converter
  // accepts null). Empty when the field failed.
  template <class F>
  auto required(std::string_view key, F&& convert) -> std::optional<std::invoke_result_t<F, const base::Json&>> {
    const base::Json* v = raw(key);
    if (v == nullptr) {
      errors_.add(std::string(key), "Field required", "missing");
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
    }
    return std::nullopt;
  }
  void add_all(std::string_view key, const std::vector<base::FieldError>& errors);

  const base::Json& source_;
  base::FieldErrors errors_;
  FieldsSet fields_set_;
};

}  // namespace record

// One language model as the platform's API describes it.
struct LanguageModelResponse {
  std::string name;
  std::string provider;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> capabilities;
  std::optional<std::int64_t> max_tokens;
  bool supports_streaming = false;

  FieldsSet model_fields_set;

  // Validates a JSON object; throws base::RecordValidationError naming every
  // failing field.
  static LanguageModelResponse from_json(const base::Json& source);
};

// Prints one-line messages on a plain terminal, without colour or escape
// sequences, flushing after each message.
class TTYRenderer {
 public:
  // `use_color` is kept for the caller; no output depends on it. `out` is
  // standard output when null.
  explicit TTYRenderer(bool use_color = true, std::ostream* out = nullptr)
      : use_color(use_color), out_(out) {}

  bool use_color;

  // "error": "ERROR: <message>\n"; "done": "\n✅ <message>\n"; any other
  // event type: "<message>\n". A failed write throws base::OSError.
  void render_message(std::string_view message, std::string_view event_type = "message") const;
  void render_message(const std::string& message, std::string_view event_type = "message") const {
    render_message(std::string_view(message), event_type);
  }
  void render_message(const char* message, std::string_view event_type = "message") const {
    render_message(std::string_view(message), event_type);
  }
  // A value that is not text is written in its text form.
  void render_message(const base::Json& message, std::string_view event_type = "message") const;

 private:
  std::ostream* out_;
};

}  // namespace rovid_uve
