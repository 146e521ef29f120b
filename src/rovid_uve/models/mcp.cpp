#include "rovid_uve/models/mcp.hpp"

namespace rovid_uve {

namespace rf = record_fields;

MCPResponse MCPResponse::from_json(const base::Json& source) {
  rf::Reader r(source, "MCPResponse");
  using namespace record_fields;
  auto id = r.required("id", as_text);
  auto name = r.required("name", as_text);
  MCPResponse m{};
  m.account_id = r.optional("account_id", as_text);
  m.description = r.optional("description", as_text);
  m.config = r.optional("config", as_mapping);
  m.transport = r.optional("transport", as_text);
  m.authentication = r.optional("authentication", as_mapping);
  m.metadata = r.optional("metadata", as_mapping);
  r.finish();
  m.id = *std::move(id);
  m.name = *std::move(name);
  m.model_fields_set = r.fields_set();
  return m;
}

}  // namespace rovid_uve
