// The platform's record of one MCP server.
#pragma once

#include <optional>
#include <string>

#include "base/json.hpp"
#include "rovid_uve/models/_fields.hpp"

namespace rovid_uve {

struct MCPResponse {
  std::string id;
  std::string name;
  std::optional<std::string> account_id;      // null for a shared server
  std::optional<std::string> description;
  std::optional<base::Json> config;           // JSON object: URL, command, ...
  std::optional<std::string> transport;       // "sse", "stdio", ...; not checked
  std::optional<base::Json> authentication;   // JSON object
  std::optional<base::Json> metadata;         // JSON object

  FieldsSet model_fields_set;

  // Validates one MCP server object; throws base::RecordValidationError
  // naming every failing field.
  static MCPResponse from_json(const base::Json& source);
};

}  // namespace rovid_uve
