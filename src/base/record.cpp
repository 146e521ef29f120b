#include "base/record.hpp"

namespace base {
namespace {

std::string render(const std::string& title, const std::vector<FieldError>& errors) {
  std::string text = std::to_string(errors.size()) +
                     (errors.size() == 1 ? " validation error for " : " validation errors for ") +
                     title;
  for (const auto& e : errors) {
    text += "\n" + e.loc + "\n  " + e.message;
  }
  return text;
}

}  // namespace

RecordValidationError::RecordValidationError(std::string title, std::vector<FieldError> errors)
    : ValueError(render(title, errors)), title_(std::move(title)), errors_(std::move(errors)) {}

void FieldErrors::add(std::string loc, std::string message, std::string type) {
  errors_.push_back({std::move(loc), std::move(message), std::move(type)});
}

void FieldErrors::raise_if_any() const {
  if (!errors_.empty()) throw RecordValidationError(title_, errors_);
}

}  // namespace base
