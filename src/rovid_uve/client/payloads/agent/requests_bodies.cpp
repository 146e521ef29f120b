// The create, full-update and patch bodies of the agent endpoints.
#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/client/payloads/agent/requests.hpp"
#include "rovid_uve/client/payloads/agent/detail/requests_internal.hpp"
#include "rovid_uve/utils/pytext.hpp"
#include "rovid_uve/utils/validation.hpp"

namespace rovid_uve {

namespace ar = agent_requests;

namespace {

base::Json ids_json(const std::vector<std::string>& ids) { return base::Json(ids); }

// The first value that is a non-empty text of: the request's, the stored
// agent's attributes in order, the default.
base::Json first_non_empty(const std::optional<std::string>& requested, const ObjectView* current_agent,
                           std::initializer_list<std::string_view> attributes, std::string_view fallback) {
  if (base::pytext::non_empty(requested)) return *requested;
  for (const auto attribute : attributes) {
    const base::Json stored = ar::read_attribute(current_agent, attribute);
    if (base::py_truthy(stored)) return stored;
  }
  return std::string(fallback);
}

}  // namespace

base::Json AgentCreateRequest::to_payload() const {
  base::Json body = base::Json::object();
  body["name"] = pytext::strip(name);
  body["instruction"] = pytext::strip(instruction);
  body["type"] = base::json_or_null(agent_type);
  body["framework"] = base::json_or_null(framework);
  body["version"] = base::json_or_null(version);
  body.update(resolve_language_model_fields(
      {.model = model, .language_model_id = language_model_id, .provider = provider, .model_name = model_name}));
  if (account_id) body["account_id"] = *account_id;
  if (description) body["description"] = *description;
  if (!metadata.is_null()) body["metadata"] = ar::copy_structure(metadata);
  if (!a2a_profile.is_null()) body["a2a_profile"] = ar::copy_structure(a2a_profile);
  for (const auto& [key, refs] : {std::pair{"tools", &tools}, {"agents", &agents}, {"mcps", &mcps}}) {
    if (const auto ids = ar::extract_ids_or_empty(*refs); !ids.empty()) body[key] = ids_json(ids);
  }
  const std::optional<base::Json> skills_payload = ar::normalize_skills(skills);
  if (skills_payload) body["skills"] = *skills_payload;
  const base::Json config = ar::enforce_filesystem_for_skills(
      ar::merge_timeout_seconds(ar::sanitize_agent_config(agent_config), timeout), skills_payload);
  if (!tool_configs.is_null()) body["tool_configs"] = ar::copy_structure(tool_configs);
  if (config.is_object() && !config.empty()) body["agent_config"] = config;
  merge_payload_fields(body, extras, "create");
  return body;
}

base::Json AgentUpdateRequest::to_payload(const ObjectView* current_agent) const {
  base::Json body = ar::build_base_update_payload(*this, current_agent);
  body.update(ar::resolve_update_language_model_fields(*this, current_agent));
  body.update(ar::collect_optional_update_fields(*this, current_agent));
  body.update(ar::collect_relationship_fields(*this, current_agent));
  std::optional<base::Json> skills_payload;
  if (const auto s = body.find("skills"); s != body.end() && s->is_array()) skills_payload = *s;
  const base::Json config =
      ar::enforce_filesystem_for_skills(ar::resolve_agent_config_update(*this, current_agent), skills_payload);
  if (!config.is_null()) body["agent_config"] = config;
  merge_payload_fields(body, extras, "update");
  return body;
}

base::Json AgentPatchRequest::to_payload() const {
  base::Json body = base::Json::object();
  // Unset adds nothing; null (given as null or as a JSON null) is sent as
  // null; a value goes through the field's rule.
  const auto given = [](const auto& field) { return field.is_set(); };
  const auto is_null = [](const base::Tristate<base::Json>& field) {
    return field.is_null() || (field.has_value() && field.value().is_null());
  };
  if (given(name)) {
    if (!is_null(name) && name->is_string()) {
      std::string stripped = pytext::strip(name->get_ref<const std::string&>());
      if (stripped.empty()) throw base::ValueError("Agent name cannot be empty");
      body["name"] = std::move(stripped);
    } else {
      body["name"] = is_null(name) ? base::Json(nullptr) : *name;
    }
  }
  if (given(instruction)) {
    if (!is_null(instruction) && instruction->is_string()) {
      body["instruction"] = validate_agent_instruction(instruction->get<std::string>());
    } else {
      body["instruction"] = is_null(instruction) ? base::Json(nullptr) : *instruction;
    }
  }
  const auto scalar = [&](const char* key, const base::Tristate<base::Json>& field) {
    if (given(field)) body[key] = is_null(field) ? base::Json(nullptr) : ar::copy_structure(*field);
  };
  scalar("description", description);
  scalar("type", agent_type);
  scalar("framework", framework);
  scalar("version", version);
  scalar("account_id", account_id);
  scalar("metadata", metadata);
  scalar("tool_configs", tool_configs);
  scalar("mcp_configs", mcp_configs);
  scalar("a2a_profile", a2a_profile);
  scalar("language_model_id", language_model_id);
  scalar("provider", provider);
  scalar("model_name", model_name);
  for (const auto& [key, refs] : {std::pair{"tools", &tools}, {"agents", &agents}, {"mcps", &mcps}}) {
    if (!refs->is_set()) continue;
    body[key] = refs->is_null() ? base::Json(nullptr) : ids_json(ar::extract_ids_or_empty(refs->to_optional()));
  }
  std::optional<base::Json> skills_payload;
  if (skills.is_set()) {
    skills_payload = ar::normalize_skills(skills.to_optional());
    body["skills"] = skills_payload ? *skills_payload : base::Json(nullptr);
  }
  if (const auto config = ar::resolve_patch_agent_config(*this, skills_payload); config.is_set()) {
    body["agent_config"] = config.is_null() ? base::Json(nullptr) : *config;
  }
  if (extras.has_value() && extras->is_object()) {
    for (auto it = extras->begin(); it != extras->end(); ++it) body[it.key()] = ar::copy_structure(it.value());
  }
  if (body.empty()) throw base::ValueError("At least one field must be provided for patch.");
  return body;
}

namespace agent_requests {

std::vector<std::string> extract_ids_or_empty(const std::optional<RefList>& items) {
  if (!items) return {};
  return extract_ids(items);
}

std::vector<std::string> extract_ids_or_empty(const base::Json& items) {
  if (!items.is_array()) return {};
  return extract_ids(items);
}

base::Json build_base_update_payload(const AgentUpdateRequest& request, const ObjectView* current_agent) {
  base::Json body = base::Json::object();
  body["name"] = request.name ? base::Json(pytext::strip(*request.name)) : read_attribute(current_agent, "name");
  body["instruction"] = request.instruction ? base::Json(pytext::strip(*request.instruction))
                                            : read_attribute(current_agent, "instruction");
  body["type"] = first_non_empty(request.agent_type, current_agent, {"agent_type", "type"}, DEFAULT_AGENT_TYPE);
  body["framework"] = first_non_empty(request.framework, current_agent, {"framework"}, DEFAULT_AGENT_FRAMEWORK);
  body["version"] = first_non_empty(request.version, current_agent, {"version"}, DEFAULT_AGENT_VERSION);
  return body;
}

base::Json resolve_update_language_model_fields(const AgentUpdateRequest& request, const ObjectView* current_agent) {
  if (request.model || request.language_model_id || request.provider || request.model_name) {
    return resolve_language_model_fields({.model = request.model,
                                          .language_model_id = request.language_model_id,
                                          .provider = request.provider,
                                          .model_name = request.model_name});
  }
  return existing_language_model_fields(current_agent);
}

base::Json collect_optional_update_fields(const AgentUpdateRequest& request, const ObjectView* current_agent) {
  base::Json fields = base::Json::object();
  const auto pick = [&](const char* key, const base::Json& requested) {
    const base::Json value = requested.is_null() ? read_attribute(current_agent, key) : requested;
    if (!value.is_null()) fields[key] = copy_structure(value);
  };
  if (request.account_id) fields["account_id"] = *request.account_id;
  else pick("account_id", nullptr);
  if (request.description) fields["description"] = *request.description;
  else pick("description", nullptr);
  pick("metadata", request.metadata);
  pick("a2a_profile", request.a2a_profile);
  pick("tool_configs", request.tool_configs);
  // Stored skills come back in payload form and are normalised once more.
  const std::optional<SkillsInput> skills =
      request.skills ? request.skills : [&]() -> std::optional<SkillsInput> {
        const auto existing = extract_existing_skills(current_agent);
        return existing ? flatten_skills_input(*existing) : std::nullopt;
      }();
  if (const auto normalized = normalize_skills(skills)) fields["skills"] = *normalized;
  return fields;
}

std::vector<std::string> extract_existing_ids(const ObjectView* source, std::string_view attribute) {
  if (source == nullptr) return {};
  const base::Json value = read_attribute(source, attribute);
  if (!base::py_truthy(value)) return {};
  return extract_ids_or_empty(value);
}

std::vector<std::string> resolve_relation_ids(const std::optional<RefList>& new_items, const ObjectView* current_agent,
                                              std::string_view attribute) {
  if (new_items) return extract_ids_or_empty(new_items);
  return extract_existing_ids(current_agent, attribute);
}

base::Json collect_relationship_fields(const AgentUpdateRequest& request, const ObjectView* current_agent) {
  return base::Json{{"tools", resolve_relation_ids(request.tools, current_agent, "tools")},
                    {"agents", resolve_relation_ids(request.agents, current_agent, "agents")},
                    {"mcps", resolve_relation_ids(request.mcps, current_agent, "mcps")}};
}

base::Json resolve_agent_config_update(const AgentUpdateRequest& request, const ObjectView* current_agent) {
  const base::Json effective = sanitize_agent_config(request.agent_config);
  if (!effective.is_null()) {
    if (effective.contains("timeout_seconds")) return effective;
    return merge_timeout_seconds(effective, request.timeout_seconds);
  }
  if (!request.timeout_seconds.is_null()) return merge_timeout_seconds(nullptr, request.timeout_seconds);
  const base::Json stored = read_attribute(current_agent, "agent_config");
  if (!base::py_truthy(stored)) return nullptr;
  return merge_timeout_seconds(sanitize_agent_config(stored), nullptr);
}

void validate_patch_agent_config_inputs(bool timeout_is_set, const base::Tristate<base::Json>& agent_config_value) {
  if (!timeout_is_set) return;
  const bool config_null =
      agent_config_value.is_null() || (agent_config_value.has_value() && agent_config_value->is_null());
  if (agent_config_value.has_value() && agent_config_value->is_object()) {
    for (const auto key : kTimeoutConfigKeys) {
      if (agent_config_value->contains(std::string(key))) {
        throw base::ValueError(
            "Conflicting timeout inputs: pass either timeout=... or agent_config timeout keys, not both.");
      }
    }
  }
  if (config_null) {
    throw base::ValueError(
        "Ambiguous timeout inputs: pass either timeout=... or agent_config=None to clear the config, not both.");
  }
}

base::Tristate<base::Json> resolve_patch_agent_config(const AgentPatchRequest& request,
                                                      const std::optional<base::Json>& skills_payload) {
  const auto& timeout = request.timeout;
  const auto& config = request.agent_config;
  if (timeout.is_null() || (timeout.has_value() && timeout->is_null())) {
    throw base::ValueError("PATCH does not support timeout=None. Use update(...) for deletion-style timeout changes.");
  }
  const bool timeout_set = timeout.is_set();
  validate_patch_agent_config_inputs(timeout_set, config);
  const bool has_skills = skills_payload && !skills_payload->empty();
  if (!config.is_set() && !timeout_set) {
    if (has_skills) return enforce_filesystem_for_skills(nullptr, skills_payload);
    return base::unset;
  }
  base::Json effective;
  if (!config.is_set()) {
    effective = merge_timeout_seconds(nullptr, *timeout);
  } else if (config.is_null() || config->is_null()) {
    effective = nullptr;
  } else {
    effective = merge_timeout_seconds(sanitize_agent_config(*config), timeout_set ? *timeout : base::Json(nullptr));
  }
  const base::Json result = enforce_filesystem_for_skills(effective, skills_payload);
  if (result.is_null()) return base::null;
  return result;
}

}  // namespace agent_requests
}  // namespace rovid_uve
