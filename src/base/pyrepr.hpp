// Display forms that messages share with the platform's other clients:
// quoted text ('name'), True/False/None, [list] and {'key': value} forms,
// the shortest round-trip float text (1.0, 1e-05, 1e+16) and %-formatting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace base {

// Quoted text: single quotes unless the text holds a single quote and no
// double quote; backslash, quote and non-printable characters escaped.
std::string py_repr(std::string_view text);
inline std::string py_repr(const std::string& text) { return py_repr(std::string_view(text)); }
inline std::string py_repr(const char* text) { return py_repr(std::string_view(text)); }

// The display form of a dynamic value: text quoted, numbers plain,
// true/false/null as True/False/None, lists and mappings recursively.
std::string py_repr(const Json& value);

// Like py_repr, but text stands unquoted at the top level.
std::string py_str(const Json& value);

// Shortest text that reads back as the same double: 1.0, 0.1, 1e-05, 1e+16,
// 1000000000000000.0, inf, nan.
std::string py_float_repr(double value);

// "True" / "False".
inline std::string_view py_bool(bool value) { return value ? "True" : "False"; }

// printf-style formatting with the conversions s r d i f F e E g G x X o c
// and %%, flags "-+ 0#", width and precision. Too few arguments, too many or
// an unknown conversion throw TypeError/ValueError with the familiar texts.
std::string percent_format(std::string_view format, const std::vector<Json>& args);

// Truth value of a dynamic value: null, false, 0, 0.0, "" and empty lists and
// mappings are false; everything else is true.
bool py_truthy(const Json& value) noexcept;

// The type name of a dynamic value in messages: "NoneType", "bool", "int",
// "float", "str", "list" or "dict".
std::string py_type_name(const Json& value);

// True for a character that prints as itself in quoted text.
bool py_is_printable(char32_t cp);

}  // namespace base
