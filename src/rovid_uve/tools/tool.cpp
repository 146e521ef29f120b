#include "rovid_uve/tools/tool.hpp"

#include <variant>

#include "base/pyrepr.hpp"

namespace rovid_uve {

namespace {

base::Json optional_text(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json(nullptr);
}

base::Json tags_json(const std::optional<ToolTags>& tags) {
  if (!tags) return nullptr;
  if (const auto* text = std::get_if<std::string>(&*tags)) return *text;
  return base::Json(std::get<std::vector<std::string>>(*tags));
}

}  // namespace

std::string_view tool_type_value(ToolType type) noexcept {
  return type == ToolType::CUSTOM ? "custom" : "native";
}

Tool Tool::from_response(const ToolResponse& response, ToolClient* client) {
  Tool tool(response.name);
  tool.id = response.id;
  tool.account_id = response.account_id;
  tool.tool_type = response.tool_type;
  if (!tool.tool_type && (response.tool_script || response.tool_file)) {
    tool.tool_type = std::string(tool_type_value(ToolType::CUSTOM));
  }
  tool.description = response.description;
  tool.tool_script = response.tool_script;
  tool.tool_file = response.tool_file;
  tool.framework = response.framework;
  tool.version = response.version;
  tool.tags = response.tags;
  if (client != nullptr) tool.client_ = client;
  return tool;
}

std::optional<Attribute> Tool::get_attribute(std::string_view attribute) const {
  const auto of = [](base::Json value) { return std::optional<Attribute>(Attribute::of(std::move(value))); };
  if (attribute == "id") return of(optional_text(id));
  if (attribute == "name") return of(name);
  if (attribute == "account_id") return of(optional_text(account_id));
  if (attribute == "tool_type" || attribute == "type") return of(optional_text(tool_type));
  if (attribute == "framework") return of(optional_text(framework));
  if (attribute == "version") return of(optional_text(version));
  if (attribute == "description") return of(optional_text(description));
  if (attribute == "tags") return of(tags_json(tags));
  if (attribute == "tool_script") return of(optional_text(tool_script));
  if (attribute == "tool_file") return of(optional_text(tool_file));
  return std::nullopt;
}

std::vector<std::string> Tool::declared_fields() const {
  return {"id",          "name",    "account_id", "tool_type",   "framework", "version",
          "description", "tags",    "tool_script", "tool_file"};
}

std::string Tool::repr() const {
  return "Tool(name=" + base::py_repr(name) + ", id=" + base::py_repr(optional_text(id)) + ")";
}

}  // namespace rovid_uve
