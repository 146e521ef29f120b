#include "rovid_uve/models/tool.hpp"

namespace rovid_uve {

namespace rf = record_fields;
namespace {

ToolTags as_tags(const base::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_array()) {
    bool all_text = true;
    for (const auto& item : v) all_text = all_text && item.is_string();
    if (all_text) return v.get<std::vector<std::string>>();
  }
  rf::invalid("union_type", "Input should be a valid string or a list of strings");
}

}  // namespace

ToolResponse ToolResponse::from_json(const base::Json& source) {
  rf::Reader r(source, "ToolResponse");
  using namespace record_fields;
  auto id = r.required("id", as_text);
  auto name = r.required("name", as_text);
  ToolResponse t{};
  t.account_id = r.optional("account_id", as_text);
  t.tool_type = r.optional("tool_type", as_text);
  t.description = r.optional("description", as_text);
  t.framework = r.optional("framework", as_text);
  t.version = r.optional("version", as_text);
  t.tool_script = r.optional("tool_script", as_text);
  t.tool_file = r.optional("tool_file", as_text);
  t.tags = r.optional("tags", as_tags);
  r.finish();
  t.id = *std::move(id);
  t.name = *std::move(name);
  t.model_fields_set = r.fields_set();
  return t;
}

}  // namespace rovid_uve
