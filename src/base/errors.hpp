// General failure kinds shared by every layer.
//
// Each kind mirrors one family of failures that callers tell apart (bad value,
// wrong type, missing key, failed import, missing file, ...). Every error keeps
// the failure it was raised from, so a chain of causes survives translation
// from one layer to the next.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace base {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message = {}, std::exception_ptr cause = nullptr)
      : message_(std::move(message)), cause_(std::move(cause)) {}

  // The text form of the error.
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

  // The class name as it appears in messages such as "ValueError: bad".
  virtual std::string_view type_name() const noexcept { return "Exception"; }

  // The failure this one was raised from, or null.
  const std::exception_ptr& cause() const noexcept { return cause_; }
  void set_cause(std::exception_ptr cause) noexcept { cause_ = std::move(cause); }

 protected:
  void set_message(std::string message) { message_ = std::move(message); }

 private:
  std::string message_;
  std::exception_ptr cause_;
};

#define BASE_DECLARE_ERROR(Name, Base)                                   \
  class Name : public Base {                                             \
   public:                                                               \
    using Base::Base;                                                    \
    std::string_view type_name() const noexcept override { return #Name; } \
  }

BASE_DECLARE_ERROR(ValueError, Exception);
BASE_DECLARE_ERROR(TypeError, Exception);
BASE_DECLARE_ERROR(AttributeError, Exception);
BASE_DECLARE_ERROR(LookupError, Exception);
BASE_DECLARE_ERROR(IndexError, LookupError);
BASE_DECLARE_ERROR(ImportError, Exception);
BASE_DECLARE_ERROR(ModuleNotFoundError, ImportError);
BASE_DECLARE_ERROR(RuntimeError, Exception);
// The input ended while an answer was awaited.
BASE_DECLARE_ERROR(EOFError, Exception);
BASE_DECLARE_ERROR(NotImplementedError, RuntimeError);
BASE_DECLARE_ERROR(OSError, Exception);
BASE_DECLARE_ERROR(FileNotFoundError, OSError);
BASE_DECLARE_ERROR(FileExistsError, OSError);
BASE_DECLARE_ERROR(PermissionError, OSError);
BASE_DECLARE_ERROR(IsADirectoryError, OSError);
BASE_DECLARE_ERROR(NotADirectoryError, OSError);
BASE_DECLARE_ERROR(TimeoutError, OSError);
BASE_DECLARE_ERROR(UnicodeError, ValueError);

#undef BASE_DECLARE_ERROR

// A missing key. Its text form is the quoted key, as in "'name'", while
// key() keeps the key itself.
class KeyError : public LookupError {
 public:
  explicit KeyError(std::string key, std::exception_ptr cause = nullptr);
  std::string_view type_name() const noexcept override { return "KeyError"; }
  const std::string& key() const noexcept { return key_; }

 private:
  std::string key_;
};

// Bytes that are not well-formed UTF-8. The message has the familiar form
// "'utf-8' codec can't decode byte 0xff in position 3: invalid start byte";
// start() and end() delimit the offending bytes, reason() is the last part.
class UnicodeDecodeError : public UnicodeError {
 public:
  UnicodeDecodeError(std::size_t start, std::size_t end, std::string reason, std::string message)
      : UnicodeError(std::move(message)), start_(start), end_(end), reason_(std::move(reason)) {}
  std::string_view type_name() const noexcept override { return "UnicodeDecodeError"; }
  std::size_t start() const noexcept { return start_; }
  std::size_t end() const noexcept { return end_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::size_t start_, end_;
  std::string reason_;
};

// "TypeName: message", or the type name alone for an empty message.
std::string describe(const std::exception& error);

// The type name of any exception: base::Exception's own, else "Exception".
std::string_view type_name_of(const std::exception& error) noexcept;

}  // namespace base
