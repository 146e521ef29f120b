// References of agent writes: tools, sub-agents and MCP servers given by id,
// name, mapping or handle, resolved to platform ids; and the name and
// instruction checks before a creation.
#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/client/detail/agents_internal.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/utils/pytext.hpp"
#include "rovid_uve/utils/resource_refs.hpp"
#include "rovid_uve/utils/validation.hpp"

namespace rovid_uve::detail {

namespace {

// A mapping entry's value, or null.
base::Json entry_value(const base::Json& mapping, const char* key) {
  const auto it = mapping.find(key);
  return it == mapping.end() ? base::Json(nullptr) : *it;
}

std::string text_form(const base::Json& value) { return pytext::text_form(value); }

// A handle's plain attribute, or null.
base::Json handle_attribute(const ObjectView& object, std::string_view name) {
  const auto attribute = object.get_attribute(name);
  return attribute && !attribute->callable() ? attribute->value : base::Json(nullptr);
}

// The id when the fetch finds the resource; nothing when the platform says
// there is none. Every other failure (transport, authentication, server)
// reaches the caller instead of passing an unchecked id on.
std::optional<std::string> validate_resource_id(const ResourceLookup& lookup, const base::Json& candidate) {
  if (!base::py_truthy(candidate)) return std::nullopt;
  const std::string id = text_form(candidate);
  try {
    lookup.fetch_by_id(id);
  } catch (const NotFoundError&) {
    return std::nullopt;
  }
  return id;
}

// The id of the one resource the name finds. A failing search reaches the
// caller: sending the name in place of an id would write a wrong reference.
std::string resolve_resource_by_name(const ResourceLookup& lookup, const std::string& entry_name,
                                     const std::string& plural) {
  auto matches = lookup.find_by_name(entry_name);
  if (matches.empty()) throw base::ValueError(lookup.label + " '" + entry_name + "' not found in current workspace.");
  if (matches.size() > 1) {
    const std::string wanted = pytext::lower(entry_name);
    std::vector<std::pair<base::Json, base::Json>> exact;
    for (auto& match : matches) {
      const std::string name = match.second.is_string() ? match.second.get<std::string>() : std::string();
      if (pytext::lower(name) == wanted) exact.push_back(std::move(match));
    }
    if (exact.size() != 1) {
      throw base::ValueError("Multiple " + plural + " named '" + entry_name + "'. Please disambiguate.");
    }
    matches = std::move(exact);
  }
  return text_form(matches.front().first);
}

std::string resolve_single_resource(const RefItem& entry, FallbackCursor* fallback, const ResourceLookup& lookup,
                                    const std::string& plural) {
  const auto [id, name] = normalise_reference_entry(entry, fallback);
  if (auto valid = validate_resource_id(lookup, id)) return *valid;
  if (base::py_truthy(id) && name.is_null()) return text_form(id);
  if (base::py_truthy(name)) return resolve_resource_by_name(lookup, text_form(name), plural);
  throw base::ValueError(lookup.label + " references must include a valid ID or name.");
}

}  // namespace

std::string coerce_reference_value(const RefItem& entry) {
  // A handle stands for its id, else its name.
  if (const ObjectView* object = entry.object()) {
    if (const base::Json id = handle_attribute(*object, "id"); base::py_truthy(id)) return text_form(id);
    if (const base::Json name = handle_attribute(*object, "name"); base::py_truthy(name)) return text_form(name);
  }
  if (entry.object() == nullptr && entry.value().is_object()) {
    const base::Json& mapping = entry.value();
    if (const base::Json id = entry_value(mapping, "id"); base::py_truthy(id)) return text_form(id);
    if (const base::Json name = entry_value(mapping, "name"); base::py_truthy(name)) return text_form(name);
  }
  return entry.text_form();
}

std::pair<base::Json, base::Json> normalise_reference_entry(const RefItem& entry, FallbackCursor* fallback) {
  base::Json id = nullptr, name = nullptr;
  if (entry.object() != nullptr) {
    // A handle is read like a mapping: its id (checked like any other) and
    // its name, so a deployed handle needs no search.
    id = handle_attribute(*entry.object(), "id");
    name = handle_attribute(*entry.object(), "name");
  } else if (const base::Json& value = entry.value(); value.is_string()) {
    (is_uuid(value.get<std::string>()) ? id : name) = value;
  } else if (value.is_object()) {
    id = entry_value(value, "id");
    name = entry_value(value, "name");
  } else {
    name = entry.text_form();
  }
  if (base::py_truthy(name) || fallback == nullptr) return {id, name};
  if (const RefItem* reference = fallback->next(); reference != nullptr && reference->object() == nullptr &&
                                                   reference->value().is_object()) {
    if (const base::Json fallback_name = entry_value(reference->value(), "name"); base::py_truthy(fallback_name)) {
      name = fallback_name;
    }
  }
  return {id, name};
}

std::optional<std::vector<std::string>> resolve_resource_ids(const std::optional<RefList>& items,
                                                             const std::optional<RefList>& references,
                                                             const ResourceLookup& lookup) {
  if (!items) return std::nullopt;
  std::vector<std::string> ids;
  if (items->empty()) return ids;
  if (!references) {
    for (const RefItem& entry : *items) ids.push_back(coerce_reference_value(entry));
    return ids;
  }
  const std::string plural = lookup.plural_label.empty() ? lookup.label + "s" : lookup.plural_label;
  FallbackCursor cursor(*references);
  for (const RefItem& entry : *items) ids.push_back(resolve_single_resource(entry, &cursor, lookup, plural));
  return ids;
}

std::tuple<IdList, IdList, IdList> resolve_all_resources(AgentClient& client, ArgMap& known, ArgMap& extras) {
  const auto take_list = [](ArgMap& map, std::string_view key) -> std::optional<RefList> {
    const ArgValue* value = map.find(key);
    std::optional<RefList> items;
    if (value != nullptr && !value->is_null()) items = value->items();
    map.erase(key);
    return items;
  };
  const auto tool_refs = take_list(extras, "_tool_refs"), agent_refs = take_list(extras, "_agent_refs"),
             mcp_refs = take_list(extras, "_mcp_refs");
  const auto tools = take_list(known, "tools"), agents = take_list(known, "agents"), mcps = take_list(known, "mcps");
  auto tool_ids = resolve_resource_ids(tools, tool_refs, tool_lookup(client));
  auto agent_ids = resolve_resource_ids(agents, agent_refs, agent_lookup(client));
  auto mcp_ids = resolve_resource_ids(mcps, mcp_refs, mcp_lookup(client));
  return {std::move(tool_ids), std::move(agent_ids), std::move(mcp_ids)};
}

ResourceLookup agent_lookup(AgentClient& client) {
  return {[&client](const std::string& id) { client.get_agent_by_id(id); },
          [&client](const std::string& name) {
            std::vector<std::pair<base::Json, base::Json>> found;
            for (const Agent& agent : client.find_agents(name)) {
              found.emplace_back(base::json_or_null(agent.id), agent.name);
            }
            return found;
          },
          "Agent", "agents"};
}

std::pair<std::string, std::string> validate_agent_basics(ArgMap& known) {
  const ArgValue* raw_name = known.find("name");
  const ArgValue* raw_instruction = known.find("instruction");
  const base::Json name = raw_name != nullptr ? raw_name->json() : base::Json(nullptr);
  const base::Json instruction = raw_instruction != nullptr ? raw_instruction->json() : base::Json(nullptr);
  known.erase("name");
  known.erase("instruction");
  if (!base::py_truthy(name) || pytext::is_blank(text_form(name))) {
    throw base::ValueError("Agent name cannot be empty or whitespace");
  }
  if (!base::py_truthy(instruction) || pytext::is_blank(text_form(instruction))) {
    throw base::ValueError("Agent instruction cannot be empty or whitespace");
  }
  return {pytext::strip(text_form(name)), validate_agent_instruction(text_form(instruction))};
}

}  // namespace rovid_uve::detail
