// The tool handle: a tool as an agent definition names it and, once it is
// on the platform, as the tool client returns it.
//
//   Tool calc("calculator");                       // not deployed: no id
//   Tool t = tools.get_tool_by_id(id);             // bound to `tools`
//   t.client();                                    // the client it came from
//
// A handle made from the platform's record carries the record's fields
// (account_id included: a record with an account is tenant-owned, one
// without is shared). Its attributes are readable by name (ObjectView) so
// that reference lists and the request builders can hold and read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/models/tool.hpp"
#include "rovid_uve/utils/client_utils/api_items.hpp"
#include "rovid_uve/utils/resource_object.hpp"

namespace rovid_uve {

class ToolClient;

// The platform's kinds of tool.
enum class ToolType { NATIVE, CUSTOM };

// "native" / "custom".
std::string_view tool_type_value(ToolType type) noexcept;

class Tool : public ObjectView {
 public:
  Tool() = default;
  explicit Tool(std::string tool_name) : name(std::move(tool_name)) {}

  // From the platform's record: name, id, account_id, tool_type,
  // description, tool_script, tool_file, framework, version and tags. A
  // record without a type but with a script or file (even an empty one) is
  // a custom tool. Bound to `client` when one is given.
  static Tool from_response(const ToolResponse& response, ToolClient* client = nullptr);

  std::optional<std::string> id;  // none until deployed
  std::string name;
  std::optional<std::string> account_id;  // none for a shared tool
  // The stored type: "native" or "custom" (tool_type_value), any other
  // text as given, or none when a record carried none. A handle made here
  // holds the native type.
  std::optional<std::string> tool_type = std::string(tool_type_value(ToolType::NATIVE));
  std::optional<std::string> framework;
  std::optional<std::string> version;
  std::optional<std::string> description;
  std::optional<ToolTags> tags;
  std::optional<std::string> tool_script;
  std::optional<std::string> tool_file;

  // The alias of tool_type.
  const std::optional<std::string>& type() const noexcept { return tool_type; }

  // The client this tool was fetched through, or null.
  ToolClient* client() const noexcept { return client_; }
  Tool& set_client(ToolClient* client) noexcept {
    client_ = client;
    return *this;
  }

  // ObjectView: the fields above by name ("type" as the alias).
  std::string class_name() const override { return "Tool"; }
  std::optional<Attribute> get_attribute(std::string_view attribute) const override;
  std::vector<std::string> declared_fields() const override;
  std::string repr() const override;

 private:
  ToolClient* client_ = nullptr;
};

template <>
struct client_utils::ResponseRecordOf<Tool> {
  using type = ToolResponse;
};

}  // namespace rovid_uve
