#include "base/errors.hpp"

#include "base/pyrepr.hpp"

namespace base {

KeyError::KeyError(std::string key, std::exception_ptr cause)
    : LookupError(py_repr(key), std::move(cause)), key_(std::move(key)) {}

std::string_view type_name_of(const std::exception& error) noexcept {
  if (const auto* e = dynamic_cast<const Exception*>(&error)) return e->type_name();
  return "Exception";
}

std::string describe(const std::exception& error) {
  std::string text(type_name_of(error));
  std::string_view message = error.what();
  if (!message.empty()) {
    text += ": ";
    text += message;
  }
  return text;
}

}  // namespace base
