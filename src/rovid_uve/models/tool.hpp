// The platform's record of one tool.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/models/_fields.hpp"

namespace rovid_uve {

// Tags as received: one text (commas and all) or a list of texts.
using ToolTags = std::variant<std::string, std::vector<std::string>>;

struct ToolResponse {
  std::string id;
  std::string name;
  std::optional<std::string> account_id;   // null for a shared tool
  std::optional<std::string> tool_type;    // "native" or "custom", not checked
  std::optional<std::string> description;
  std::optional<std::string> framework;
  std::optional<std::string> version;
  std::optional<std::string> tool_script;
  std::optional<std::string> tool_file;
  std::optional<ToolTags> tags;

  FieldsSet model_fields_set;

  // Validates one tool object; throws base::RecordValidationError naming
  // every failing field.
  static ToolResponse from_json(const base::Json& source);
};

}  // namespace rovid_uve
