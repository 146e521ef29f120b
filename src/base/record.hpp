// Validation reports of typed records.
//
// A record's from_json checks every field and collects each failure, then
// raises one RecordValidationError that lists them all. Records that hold
// secrets never put the rejected input into a report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.hpp"

namespace base {

struct FieldError {
  std::string loc;      // field path, e.g. "filesystem.root_dir"
  std::string message;  // e.g. "Value error, root_dir must not be empty"
  std::string type = "value_error";
};

// The location of a nested record's failure inside the field `loc`:
// "loc.sub", or just `loc` for a failure of the nested record as a whole.
inline std::string nested_loc(std::string_view loc, std::string_view sub) {
  std::string out(loc);
  if (!sub.empty()) out.append(".").append(sub);
  return out;
}

class RecordValidationError : public ValueError {
 public:
  RecordValidationError(std::string title, std::vector<FieldError> errors);
  std::string_view type_name() const noexcept override { return "ValidationError"; }
  const std::string& title() const noexcept { return title_; }
  const std::vector<FieldError>& errors() const noexcept { return errors_; }

 private:
  std::string title_;
  std::vector<FieldError> errors_;
};

// Collects field failures while a record is parsed.
class FieldErrors {
 public:
  explicit FieldErrors(std::string title) : title_(std::move(title)) {}

  void add(std::string loc, std::string message, std::string type = "value_error");

  // Runs a field check; a ValueError or TypeError it throws is recorded as
  // "Value error, <text>" (or "Type error, ...") under `loc`.
  template <class F>
  void check(const std::string& loc, F&& check_field) {
    try {
      check_field();
    } catch (const RecordValidationError& nested) {
      for (const auto& e : nested.errors()) add(nested_loc(loc, e.loc), e.message, e.type);
    } catch (const ValueError& e) {
      add(loc, std::string("Value error, ") + e.what());
    } catch (const TypeError& e) {
      add(loc, std::string("Type error, ") + e.what(), "type_error");
    }
  }

  bool empty() const noexcept { return errors_.empty(); }
  const std::vector<FieldError>& errors() const noexcept { return errors_; }
  void raise_if_any() const;

 private:
  std::string title_;
  std::vector<FieldError> errors_;
};

}  // namespace base
