// Readable messages from the platform's error bodies.
//
// An error body may carry a list of validation errors (`detail`), free-form
// details (`details`) and a main message (`message`); these functions render
// them as one or more lines. Every value goes in by its display form (texts
// bare, True/False/None, lists and mappings with quoted texts). Nothing is
// shortened. Internal to the SDK: the base client's error shaping uses them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "rovid_uve/config/constants.hpp"

namespace rovid_uve::detail {

// The display form of a value inside a message.
std::string display_form(const base::Json& value);

namespace error_format {

// Any decoded body: an object through format_error_dict, a text as itself,
// another non-empty value by its display form; none for false, 0 and [].
std::optional<std::string> format_parsed_error(const base::Json& parsed);

// A decoded object body; never none.
std::string format_error_dict(const base::Json& body);

// The value of a `details` member; none for null and for empty containers.
std::optional<std::string> format_error_details(const base::Json& details);

std::optional<std::string> format_detail_mapping(const base::Json& mapping);
std::optional<std::string> format_detail_iterable(const base::Json& items);
std::optional<std::string> format_validation_errors(const base::Json& errors);

// The body decoded as JSON; none for a body that is not JSON (the empty body
// included) and for the JSON null.
std::optional<base::Json> parse_error_body(std::string_view body_text);

// The message of an error body: its formatted JSON, else the body text.
std::string error_message_from_body(std::string_view body_text, const std::optional<base::Json>& parsed);

// "HTTP <status>: <message>" (message alone without a status), then
// " (Request ID: <id>)" when the id is not empty.
std::string format_api_error_message(std::string_view message, std::optional<int> status,
                                     const std::optional<std::string>& request_id);

}  // namespace error_format
}  // namespace rovid_uve::detail
