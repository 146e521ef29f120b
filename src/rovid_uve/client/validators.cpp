#include "rovid_uve/client/validators.hpp"

#include "base/ascii.hpp"
#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/utils/resource_refs.hpp"

namespace rovid_uve {

namespace {

// The words of one side of the validator.
struct Side {
  std::string_view word;   // "tool"
  std::string_view title;  // "Tool"
};
constexpr Side kToolSide{"tool", "Tool"};
constexpr Side kAgentSide{"agent", "Agent"};

// An attribute of an object reference, when the object has it.
std::optional<base::Json> field_of(const ResourceReference& item, std::string_view field) {
  const auto* object = std::get_if<ObjectPtr>(&item.value());
  if (object == nullptr || !*object) return std::nullopt;
  auto attribute = (*object)->get_attribute(field);
  if (!attribute || attribute->callable()) return std::nullopt;
  return attribute->value;
}

std::string resolve_by_name(const std::string& name, const std::vector<std::string>& ids, const Side& side) {
  if (ids.size() == 1) return ids.front();
  if (ids.size() > 1) {
    base::Json listed = base::Json::array();
    for (const auto& id : ids) listed.push_back(id);
    throw AmbiguousResourceError("Multiple " + std::string(side.word) + "s found with name '" + name +
                                 "': " + base::py_repr(listed));
  }
  throw NotFoundError(std::string(side.title) + " not found: " + name);
}

// The object step without its name look-up: the id, the UUID value, or the
// name to look up.
std::variant<std::string, std::string> object_step(const ResourceReference& item, const Side& side) {
  if (auto id = field_of(item, "id"); id && !id->is_null()) return std::variant<std::string, std::string>(std::in_place_index<0>, base::pytext::text_form(*id));
  if (const auto* uuid = std::get_if<UuidValue>(&item.value())) {
    return std::variant<std::string, std::string>(std::in_place_index<0>, uuid->str());
  }
  if (auto name = field_of(item, "name"); name && !name->is_null()) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, base::pytext::text_form(*name));
  }
  throw ValidationError("Invalid " + std::string(side.word) + " reference: " + item.text_form() +
                        " - must have 'id' or 'name' attribute");
}

}  // namespace

UuidValue UuidValue::parse(std::string_view text) {
  if (!is_uuid(text)) throw base::ValueError("badly formed hexadecimal UUID string");
  // is_uuid has accepted the text: once "urn:" and "uuid:" are taken out,
  // its hexadecimal digits are the 32.
  std::string rest(text);
  for (std::string_view marker : {"urn:", "uuid:"}) {
    for (auto at = rest.find(marker); at != std::string::npos; at = rest.find(marker)) rest.erase(at, marker.size());
  }
  std::string digits;
  for (char c : rest) {
    if (base::ascii::is_hex(c)) digits += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  }
  if (digits.size() != 32) throw base::ValueError("badly formed hexadecimal UUID string");
  return UuidValue(digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
                   digits.substr(16, 4) + "-" + digits.substr(20));
}

ResourceReference::ResourceReference(base::Json value) {
  if (value.is_string()) {
    value_ = value.get<std::string>();
  } else {
    value_ = std::move(value);
  }
}

std::string ResourceReference::text_form() const {
  if (const auto* text = std::get_if<std::string>(&value_)) return *text;
  if (const auto* uuid = std::get_if<UuidValue>(&value_)) return uuid->str();
  if (const auto* object = std::get_if<ObjectPtr>(&value_)) return *object ? (*object)->repr() : "None";
  return base::pytext::text_form(std::get<base::Json>(value_));
}

namespace validators_detail {

std::string display_name(const ResourceReference& item) {
  if (const auto* text = std::get_if<std::string>(&item.value())) return *text;
  if (auto name = field_of(item, "name")) return base::pytext::text_form(*name);
  return item.text_form();
}

void raise_resolution_failure(std::string_view side, const ResourceReference& item) {
  const std::exception_ptr cause = std::current_exception();
  std::string text;
  try {
    std::rethrow_exception(cause);
  } catch (const std::exception& error) {
    text = error.what();
  } catch (...) {
    text = "unknown error";
  }
  ValidationError error("Failed to resolve " + std::string(side) + " name '" + display_name(item) +
                        "' to ID: " + text);
  error.set_cause(cause);
  throw error;
}

void raise_missing_id(std::string_view side_title, const std::string& id) {
  ValidationError error(std::string(side_title) + " not found: " + id);
  error.set_cause(std::current_exception());
  throw error;
}

}  // namespace validators_detail

bool ResourceValidator::is_uuid_string(std::string_view value) noexcept { return is_uuid(value); }

// --- tool side ------------------------------------------------------------------

std::string ResourceValidator::process_single_tool(const ResourceReference& item, ToolLookup& client) {
  if (const auto* text = std::get_if<std::string>(&item.value())) return process_tool_string(*text, client);
  return process_tool_object(item, client);
}

std::string ResourceValidator::process_tool_string(const std::string& text, ToolLookup& client) {
  if (is_uuid_string(text)) return text;
  return resolve_tool_by_name(text, client);
}

std::string ResourceValidator::process_tool_object(const ResourceReference& item, ToolLookup& client) {
  auto step = object_step(item, kToolSide);
  if (step.index() == 0) return std::get<0>(step);
  return resolve_tool_by_name_attribute(item, client);
}

std::string ResourceValidator::resolve_tool_by_name(const std::string& tool_name, ToolLookup& client) {
  return resolve_by_name(tool_name, client.find_tool_ids(tool_name), kToolSide);
}

std::string ResourceValidator::resolve_tool_by_name_attribute(const ResourceReference& item, ToolLookup& client) {
  const std::string name = base::pytext::text_form(field_of(item, "name").value_or(base::Json(nullptr)));
  return resolve_by_name(name, client.find_tool_ids(name), kToolSide);
}

// --- agent side -----------------------------------------------------------------

std::string ResourceValidator::process_single_agent(const ResourceReference& item, AgentLookup& client) {
  if (const auto* text = std::get_if<std::string>(&item.value())) return process_agent_string(*text, client);
  return process_agent_object(item, client);
}

std::string ResourceValidator::process_agent_string(const std::string& text, AgentLookup& client) {
  if (is_uuid_string(text)) return text;
  return resolve_agent_by_name(text, client);
}

std::string ResourceValidator::process_agent_object(const ResourceReference& item, AgentLookup& client) {
  auto step = object_step(item, kAgentSide);
  if (step.index() == 0) return std::get<0>(step);
  return resolve_agent_by_name_attribute(item, client);
}

std::string ResourceValidator::resolve_agent_by_name(const std::string& agent_name, AgentLookup& client) {
  return resolve_by_name(agent_name, client.find_agent_ids(agent_name), kAgentSide);
}

std::string ResourceValidator::resolve_agent_by_name_attribute(const ResourceReference& item, AgentLookup& client) {
  const std::string name = base::pytext::text_form(field_of(item, "name").value_or(base::Json(nullptr)));
  return resolve_by_name(name, client.find_agent_ids(name), kAgentSide);
}

}  // namespace rovid_uve
