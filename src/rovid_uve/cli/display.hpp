// How the resource commands report outcomes: success panels and lines, the
// question before a deletion, selected fields of a record, the next-steps
// panel of an agent, the JSON result of the json view, and API failures.
//
// A command reports through handle_json_output and then handle_rich_output;
// exactly one of the two prints: the JSON document in the view "json", the
// console form in every other view.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "console/console.hpp"
#include "console/text.hpp"
#include "rovid_uve/cli/command/command.hpp"
#include "rovid_uve/rich_components.hpp"

namespace rovid_uve::cli {

// The display console: standard output, the renderer's defaults.
console::Console& display_console();

// --- Standard messages -------------------------------------------------

ZIDPanel display_creation_success(std::string_view resource_type, std::string_view resource_name,
                                  std::string_view resource_id,
                                  const std::vector<std::pair<std::string, base::Json>>& additional_fields = {});
console::Text display_update_success(std::string_view resource_type, std::string_view resource_name);
console::Text display_deletion_success(std::string_view resource_type, std::string_view resource_name);

// "Are you sure you want to delete <type lower-cased> '<name>'?" [y/N]; on
// no, "Deletion cancelled." when the display console is a terminal.
bool display_confirmation_prompt(std::string_view resource_type, std::string_view resource_name);

// Reads one field of a record: nothing when the field does not exist or
// cannot be read.
using FieldReader = std::function<std::optional<base::Json>(const std::string& field)>;

// Field name to value in the order of `fields` (a repeated name once):
// "N/A" for an unreadable field, the id in its text form, others as read.
base::Json build_resource_result_data(const FieldReader& resource, const std::vector<std::string>& fields);

// How to run the agent next: palette shortcuts inside the palette, the run
// command and its options on the command line.
ZIDPanel display_agent_run_suggestions(const std::optional<std::string>& agent_id,
                                       const std::optional<std::string>& agent_name, const Context* ctx = nullptr);

// --- Result envelope and view routing ---------------------------------

// The view "json" exactly (a missing context or key is not).
bool should_output_json(const Context* ctx);

// In the json view: the error envelope when `error` is given, else `data`
// (or {"success": true} when there is none), indented by 2, on standard
// output. Nothing in other views.
void handle_json_output(const Context* ctx, const std::optional<base::Json>& data = std::nullopt,
                        const std::exception* error = nullptr);

// The envelope of a failure: "error", then for API errors "status_code",
// "error_type" and "details".
base::Json build_error_output_data(const std::exception& error);

// Prints the content on the display console unless the view is "json" or
// the content is empty. A string is console markup.
void handle_rich_output(const Context* ctx, const console::Renderable& content);
void handle_rich_output(const Context* ctx, const console::Text& content);
void handle_rich_output(const Context* ctx, std::string_view markup);

// --- API error printing -----------------------------------------------

// The full report: headline, status, validation errors or details. Errors
// outside the API family, and plain values, print "Error: <text>".
void print_api_error(const std::exception& e);
void print_api_error(const base::Json& value);

// "Error during <operation>: <text>" and "Error type: <type name>", never
// folded at the console width.
void display_api_error(const std::exception& error, std::string_view operation = "operation");

}  // namespace rovid_uve::cli
