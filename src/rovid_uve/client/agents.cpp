#include "rovid_uve/client/agents.hpp"

#include <array>
#include <cmath>

#include "base/errors.hpp"
#include "base/fs.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "http/url.hpp"
#include "rovid_uve/client/agent_runs.hpp"
#include "rovid_uve/client/detail/agents_import_internal.hpp"
#include "rovid_uve/client/schedules.hpp"
#include "rovid_uve/client/detail/agents_internal.hpp"
#include "rovid_uve/client/mcps.hpp"
#include "rovid_uve/client/tools.hpp"
#include "rovid_uve/utils/client_utils/api_items.hpp"
#include "rovid_uve/utils/pytext.hpp"
#include "rovid_uve/utils/resource_refs.hpp"

namespace rovid_uve {

namespace ad = agents_detail;

base::logging::Logger& agents_logger() {
  static auto& logger = base::logging::get_logger("rovid_uve.agents");
  return logger;
}

namespace {

std::string agent_path(std::string_view agent_id) { return std::string(AGENTS_ENDPOINT) + http::quote_path_segment(agent_id); }

template <class T>
std::optional<T> entry_as(const base::Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) return it->get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) return it->get<std::string>();
  } else {
    if (it->is_number_integer()) return it->get<T>();
  }
  return std::nullopt;
}

// A value taken out of a mapping; null when it was not there.
ArgValue take(ArgMap& map, std::string_view key) {
  const ArgValue* value = map.find(key);
  ArgValue out = value != nullptr ? *value : ArgValue();
  map.erase(key);
  return out;
}

// The references of a list argument; none for null.
std::optional<RefList> refs_of(const ArgValue& value) {
  if (value.is_null()) return std::nullopt;
  return value.items();
}

std::optional<std::string> text_or_none(const ArgValue& value) {
  if (value.is_null()) return std::nullopt;
  if (auto text = value.text()) return text;
  return pytext::text_form(value.json());
}

std::optional<RefList> ids_as_refs(const std::optional<std::vector<std::string>>& ids) {
  if (!ids) return std::nullopt;
  return RefList(ids->begin(), ids->end());
}

// The extras of a record: what is left of the known fields, then the extras
// (an extras entry wins), as plain data.
base::Json final_extras(const ArgMap& known, const ArgMap& extras) {
  base::Json out = base::Json::object();
  for (const ArgMap* source : {&known, &extras}) {
    for (const auto& [key, value] : *source) out[key] = value.json();
  }
  return out;
}

// The named arguments of update or create among free keyword arguments.
template <class Args>
Args args_from(const ArgMap& kwargs) {
  Args args;
  for (const auto& [key, value] : kwargs) {
    if (key == "name") args.name = value;
    else if (key == "instruction") args.instruction = value;
    else if (key == "model") args.model = value;
    else if (key == "skills") args.skills = value;
    else if (key == "timeout") args.timeout = value;
    else if (key == "tools") args.tools = value;
    else if (key == "agents") args.agents = value;
    else if (key == "mcps") args.mcps = value;
    else if (key == "file" && value.text()) args.file = std::filesystem::path(*value.text());
    else args.extra.set(key, value);
  }
  return args;
}

// An imported time-out as Python's int() reads it: whole numbers as they
// are, fractions cut toward zero, texts of a whole decimal number.
base::Json whole_number(const base::Json& value) {
  if (value.is_number_integer()) return value;
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d)) throw base::ValueError("cannot convert float " + base::py_float_repr(d) + " to integer");
    return static_cast<long long>(std::trunc(d));
  }
  if (value.is_string()) {
    const std::string text = pytext::strip(value.get<std::string>());
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    const bool digits = i < text.size() && text.find_first_not_of("0123456789", i) == std::string::npos;
    if (digits && text.size() - i <= 18) return std::stoll(text);
    throw base::ValueError("invalid literal for int() with base 10: " + base::py_repr(value));
  }
  throw base::TypeError("int() argument must be a string, a bytes-like object or a real number, not '" +
                        base::py_type_name(value) + "'");
}

// create_agent's arguments, of which tool_configs is named too.
CreateAgentArgs create_args_from(const ArgMap& kwargs) {
  auto args = args_from<CreateAgentArgs>(kwargs);
  if (const ArgValue* tool_configs = args.extra.find("tool_configs")) {
    args.tool_configs = *tool_configs;
    args.extra.erase("tool_configs");
  }
  return args;
}

void reject_twice(const ArgMap& kwargs, std::string_view operation, std::string_view key) {
  if (kwargs.contains(key)) {
    throw base::TypeError(std::string(operation) + "() got multiple values for keyword argument '" + std::string(key) + "'");
  }
}

}  // namespace

AgentClient::AgentClient(const BaseClientOptions& options, double lm_cache_ttl)
    : BaseClient(options), renderer_manager_(std::make_unique<AgentRunRenderingManager>(&agents_logger())) {
  reset_language_model_cache();
  set_lm_cache_ttl(lm_cache_ttl);
}

AgentClient::~AgentClient() = default;

void AgentClient::clear_language_model_cache() {
  reset_language_model_cache();
  agents_logger().debug("Language model cache invalidated.");
}

AgentListResult AgentClient::list_agents(const AgentListParams& filters) { return list_agents(std::nullopt, filters); }

AgentListResult AgentClient::list_agents(const std::optional<AgentListParams>& query, const AgentListParams& filters) {
  if (query && filters != AgentListParams{}) {
    throw base::ValueError("Provide either `query` or individual filter arguments, not both.");
  }
  const base::Json params = (query ? *query : filters).to_query_params();
  base::Json body = request_with_envelope("GET", AGENTS_ENDPOINT, {.params = params.empty() ? base::Json(nullptr) : params});
  if (!body.is_object()) body = base::Json{{"data", std::move(body)}};
  base::Json data = body.contains("data") ? body["data"] : base::Json(nullptr);
  if (!base::py_truthy(data)) data = base::Json::array();
  AgentListResult result;
  result.items = client_utils::create_model_instances<Agent>(data, this);
  result.total = entry_as<long long>(body, "total");
  result.page = entry_as<long long>(body, "page");
  result.limit = entry_as<long long>(body, "limit");
  result.has_next = entry_as<bool>(body, "has_next");
  result.has_prev = entry_as<bool>(body, "has_prev");
  result.message = entry_as<std::string>(body, "message");
  return result;
}

base::Json AgentClient::sync_langflow_agents(const std::optional<std::string>& base_url,
                                             const std::optional<std::string>& api_key) {
  base::Json payload = base::Json::object();
  if (base_url) payload["base_url"] = *base_url;
  if (api_key) payload["api_key"] = *api_key;
  return request("POST", "/agents/langflow/sync", {.json = payload});
}

Agent AgentClient::get_agent_by_id(std::string_view agent_id) {
  const std::string not_found = "Agent '" + std::string(agent_id) + "' not found";
  base::Json data;
  try {
    data = request("GET", agent_path(agent_id));
  } catch (const ValidationError& e) {
    if (e.status_code() != 422) throw;
    NotFoundError error(not_found, {.status_code = 404,
                                    .error_type = e.error_type(),
                                    .payload = e.payload(),
                                    .request_id = e.request_id()});
    error.set_cause(std::current_exception());
    throw error;
  }
  if (data.is_string()) {
    const std::string text = pytext::strip(data.get<std::string>());
    throw NotFoundError(text.empty() ? not_found : text, {.status_code = 404});
  }
  if (!data.is_object()) throw NotFoundError(not_found + " (unexpected response type)", {.status_code = 404});
  return Agent::from_response(AgentResponse::from_json(data), this);
}

std::vector<Agent> AgentClient::find_agents(const std::optional<std::string>& name) {
  AgentListResult page = list_agents(AgentListParams{.name = name});
  if (!name) return std::move(page.items);
  return find_by_name(page.items, std::string_view(*name), false);
}

void AgentClient::delete_agent(std::string_view agent_id) { request("DELETE", agent_path(agent_id)); }

// ---- Creation ----

Agent AgentClient::create_agent(const CreateAgentArgs& args) {
  const ArgMap base{{"name", args.name},     {"instruction", args.instruction}, {"model", args.model},
                    {"tools", args.tools},   {"agents", args.agents},           {"skills", args.skills},
                    {"timeout", args.timeout}, {"mcps", args.mcps},             {"tool_configs", args.tool_configs}};
  const ArgMap overrides = ad::merge_override_maps(base, args.extra);
  if (!args.file) return create_agent_from_payload(overrides);
  ArgMap payload = ad::prepare_import_payload(base::fs::expand_user(args.file->string()), overrides,
                                             /*drop_model_fields=*/true);
  if (!overrides.contains("model")) payload.erase("model");
  return create_agent_from_payload(payload);
}

Agent AgentClient::create_agent_from_file(const std::filesystem::path& file_path, const ArgMap& overrides) {
  reject_twice(overrides, "create_agent", "file");
  auto args = create_args_from(overrides);
  args.file = file_path;
  return create_agent(args);
}

Agent AgentClient::create_agent_from_payload(const ArgMap& payload) {
  auto [known, extras] = ad::split_known_and_extra(payload, AgentCreateRequest::kFieldNames);
  auto [name, instruction] = detail::validate_agent_basics(known);
  ad::normalise_sequence_fields(known);
  const bool model_is_explicit = known.contains("model");
  ArgValue model = take(known, "model");
  if (model.is_null() || (model.text() && model.text()->empty())) model = ArgValue(std::string(DEFAULT_MODEL));

  // References (the file's lists serve as name fallbacks, and never reach
  // the body).
  const auto [tool_ids, agent_ids, mcp_ids] = detail::resolve_all_resources(*this, known, extras);

  detail::ModelSelection selection = detail::process_model_fields(*this, model, known, model_is_explicit);

  const ArgValue agent_type = take(known, "agent_type");
  const ArgValue framework = take(known, "framework");
  const ArgValue version = take(known, "version");
  const ArgValue account_id = take(known, "account_id");
  const ArgValue description = take(known, "description");
  const base::Json metadata = ad::prepare_agent_metadata(take(known, "metadata").json());
  const ArgValue tool_configs = take(known, "tool_configs");
  const base::Json agent_config =
      detail::merge_remote_model_hyperparameters(take(known, "agent_config").json(), selection.hyperparameters);
  const ArgValue timeout = take(known, "timeout");
  const ArgValue a2a_profile = take(known, "a2a_profile");
  const ArgValue skills = take(known, "skills");

  AgentCreateRequest request_record{.name = name, .instruction = instruction};
  request_record.model = text_or_none(selection.model);
  request_record.language_model_id = text_or_none(selection.language_model_id);
  request_record.provider = text_or_none(selection.provider);
  request_record.model_name = text_or_none(selection.model_name);
  request_record.agent_type = agent_type.is_null() ? std::string(DEFAULT_AGENT_TYPE) : *text_or_none(agent_type);
  request_record.framework =
      base::py_truthy(framework.json()) ? *text_or_none(framework) : std::string(DEFAULT_AGENT_FRAMEWORK);
  request_record.version = base::py_truthy(version.json()) ? *text_or_none(version) : std::string(DEFAULT_AGENT_VERSION);
  request_record.account_id = text_or_none(account_id);
  request_record.description = text_or_none(description);
  request_record.metadata = metadata;
  request_record.tools = ids_as_refs(tool_ids);
  request_record.agents = ids_as_refs(agent_ids);
  request_record.mcps = ids_as_refs(mcp_ids);
  request_record.skills = refs_of(skills);
  request_record.tool_configs = tool_configs.json();
  request_record.agent_config = agent_config;
  request_record.timeout = base::py_truthy(timeout.json()) ? timeout.json() : base::Json(DEFAULT_AGENT_RUN_TIMEOUT);
  request_record.a2a_profile = a2a_profile.json();
  request_record.extras = final_extras(known, extras);

  const base::Json created =
      post_then_fetch("id", AGENTS_ENDPOINT, std::string(AGENTS_ENDPOINT) + "{id}", {.json = request_record.to_payload()});
  return Agent::from_response(AgentResponse::from_json(created), this);
}

// ---- Full update ----

Agent AgentClient::update_agent(std::string_view agent_id, const UpdateAgentArgs& args) {
  const ArgMap base{{"name", args.name},   {"instruction", args.instruction}, {"model", args.model},
                    {"skills", args.skills}, {"tools", args.tools},          {"agents", args.agents},
                    {"mcps", args.mcps},   {"timeout_seconds", args.timeout}};
  const ArgMap overrides = ad::merge_override_maps(base, args.extra);
  ArgMap payload = overrides;
  if (args.file) {
    payload = ad::prepare_import_payload(base::fs::expand_user(args.file->string()), overrides,
                                         /*drop_model_fields=*/true);
  }
  const Agent current = get_agent_by_id(agent_id);
  return update_agent_from_payload(agent_id, current, payload);
}

Agent AgentClient::update_agent_from_file(std::string_view agent_id, const std::filesystem::path& file_path,
                                          const ArgMap& overrides) {
  reject_twice(overrides, "update_agent", "file");
  auto args = args_from<UpdateAgentArgs>(overrides);
  args.file = file_path;
  return update_agent(agent_id, args);
}

Agent AgentClient::update_agent_from_payload(std::string_view agent_id, const Agent& current_agent,
                                             const ArgMap& payload) {
  const ArgValue* imported = payload.find("timeout");
  const base::Json imported_timeout = imported != nullptr ? imported->json() : base::Json(nullptr);
  auto [known, extras] = ad::split_known_and_extra(payload, AgentUpdateRequest::kFieldNames);
  ad::normalise_sequence_fields(known);
  const auto [tool_ids, agent_ids, mcp_ids] = detail::resolve_all_resources(*this, known, extras);

  detail::resolve_update_model_fields(*this, known);
  const base::Json hyperparameters = take(known, "_remote_model_hyperparameters").json();
  base::Json timeout = take(known, "timeout_seconds").json();
  if (timeout.is_null() && !imported_timeout.is_null()) timeout = whole_number(imported_timeout);
  base::Json agent_config = take(known, "agent_config").json();
  if (!hyperparameters.is_null() && !agent_config.is_null()) {
    agent_config = detail::merge_remote_model_hyperparameters(agent_config, hyperparameters);
  }

  AgentUpdateRequest record;
  record.name = text_or_none(take(known, "name"));
  record.instruction = text_or_none(take(known, "instruction"));
  record.description = text_or_none(take(known, "description"));
  record.model = text_or_none(take(known, "model"));
  record.language_model_id = text_or_none(take(known, "language_model_id"));
  record.provider = text_or_none(take(known, "provider"));
  record.model_name = text_or_none(take(known, "model_name"));
  record.agent_type = text_or_none(take(known, "agent_type"));
  record.framework = text_or_none(take(known, "framework"));
  record.version = text_or_none(take(known, "version"));
  record.account_id = text_or_none(take(known, "account_id"));
  record.metadata = take(known, "metadata").json();
  record.tool_configs = take(known, "tool_configs").json();
  record.skills = refs_of(take(known, "skills"));
  record.a2a_profile = take(known, "a2a_profile").json();
  record.tools = ids_as_refs(tool_ids);
  record.agents = ids_as_refs(agent_ids);
  record.mcps = ids_as_refs(mcp_ids);
  record.agent_config = agent_config;
  record.timeout_seconds = timeout;
  record.extras = final_extras(known, extras);

  base::Json body = record.to_payload(&current_agent);
  if (!hyperparameters.is_null() && record.agent_config.is_null()) {
    body["agent_config"] = detail::merge_remote_model_hyperparameters(
        body.contains("agent_config") ? body["agent_config"] : base::Json(nullptr), hyperparameters);
  }
  const base::Json answer = request("PUT", agent_path(agent_id), {.json = body});
  if (!answer.is_object()) throw base::ValueError("The platform's answer to the update is not an agent object.");
  return Agent::from_response(AgentResponse::from_json(answer), this);
}

// ---- Patch ----

Agent AgentClient::patch_agent(std::string_view agent_id, const PatchAgentArgs& args) {
  if (args.extra.contains("file")) {
    throw base::ValueError("patch_agent() does not support file-based patching. Use update_agent(file=...) instead.");
  }
  const ArgMap base{{"name", args.name},     {"instruction", args.instruction}, {"model", args.model},
                    {"skills", args.skills}, {"tools", args.tools},             {"agents", args.agents},
                    {"mcps", args.mcps},     {"timeout", args.timeout}};
  const ArgMap merged = ad::merge_patch_overrides(base, args.extra);
  // Named (not bound) halves: the lambdas below capture them.
  auto split = ad::split_known_and_extra(merged, AgentPatchRequest::kFieldNames, /*preserve_none=*/true);
  ArgMap& known = split.first;
  ArgMap& extras = split.second;
  ad::normalise_sequence_fields(known);

  // Relationships: not given stays not given, null stays null.
  const ArgValue tool_refs = take(extras, "_tool_refs"), agent_refs = take(extras, "_agent_refs"),
                 mcp_refs = take(extras, "_mcp_refs");
  const auto relation = [&](std::string_view key, const ArgValue& refs,
                            const detail::ResourceLookup& lookup) -> base::Tristate<RefList> {
    if (!known.contains(key)) return base::unset;
    const ArgValue value = take(known, key);
    if (value.is_null()) return base::null;
    const auto ids = detail::resolve_resource_ids(value.items(), refs_of(refs), lookup);
    return RefList(ids->begin(), ids->end());
  };
  const auto tools = relation("tools", tool_refs, detail::tool_lookup(*this));
  const auto agents = relation("agents", agent_refs, detail::agent_lookup(*this));
  const auto mcps = relation("mcps", mcp_refs, detail::mcp_lookup(*this));

  if (extras.contains("model")) known.set("model", take(extras, "model"));
  const base::Json hyperparameters = detail::resolve_patch_model_fields(*this, known);
  base::Tristate<base::Json> agent_config;
  if (known.contains("agent_config")) agent_config = take(known, "agent_config").json();
  if (!hyperparameters.is_null()) {
    agent_config = detail::merge_remote_model_hyperparameters(
        agent_config.has_value() ? *agent_config : base::Json(nullptr), hyperparameters);
  }

  const auto field = [&](std::string_view key) -> base::Tristate<base::Json> {
    if (!known.contains(key)) return base::unset;
    return take(known, key).json();
  };
  AgentPatchRequest record;
  record.name = field("name");
  record.instruction = field("instruction");
  record.description = field("description");
  record.language_model_id = field("language_model_id");
  record.provider = field("provider");
  record.model_name = field("model_name");
  record.agent_type = field("agent_type");
  record.framework = field("framework");
  record.version = field("version");
  record.account_id = field("account_id");
  record.metadata = field("metadata");
  record.tools = tools;
  record.tool_configs = field("tool_configs");
  record.mcp_configs = field("mcp_configs");
  record.agents = agents;
  record.mcps = mcps;
  if (known.contains("skills")) {
    const ArgValue skills = take(known, "skills");
    record.skills = skills.is_null() ? base::Tristate<SkillsInput>(base::null) : base::Tristate<SkillsInput>(skills.items());
  }
  record.agent_config = agent_config;
  record.timeout = field("timeout");
  record.a2a_profile = field("a2a_profile");
  if (!known.empty() || !extras.empty()) record.extras = final_extras(known, extras);

  const base::Json answer = request("PATCH", agent_path(agent_id), {.json = record.to_payload()});
  if (!answer.is_object()) throw base::ValueError("The platform's answer to the patch is not an agent object.");
  const AgentResponse response = AgentResponse::from_json(answer);
  Agent agent = Agent::from_response(response, this);
  agent._last_agent_response = response;
  return agent;
}

// ---- Upsert ----

Agent AgentClient::upsert_agent(const Agent& identifier, const ArgMap& kwargs) {
  if (identifier.id && !identifier.id->empty()) {
    agents_logger().info("Updating agent by instance: %s", identifier.name);
    reject_twice(kwargs, "update_agent", "name");
    auto args = args_from<UpdateAgentArgs>(kwargs);
    args.name = identifier.name;
    return update_agent(*identifier.id, args);
  }
  return upsert_agent(std::string_view(identifier.name), kwargs);
}

Agent AgentClient::upsert_agent(std::string_view identifier, const ArgMap& kwargs) {
  if (is_uuid(identifier)) {
    agents_logger().info("Updating agent by ID: %s", identifier);
    return update_agent(identifier, args_from<UpdateAgentArgs>(kwargs));
  }
  return upsert_agent_by_name(std::string(identifier), kwargs);
}

Agent AgentClient::upsert_agent(const base::Json& identifier, const ArgMap& kwargs) {
  if (identifier.is_string()) return upsert_agent(std::string_view(identifier.get_ref<const std::string&>()), kwargs);
  throw base::ValueError("Invalid identifier type: <class '" + base::py_type_name(identifier) + "'>");
}

Agent AgentClient::upsert_agent_by_name(const std::string& name, const ArgMap& kwargs) {
  std::vector<Agent> found = find_agents(name);
  if (found.size() == 1) {
    agents_logger().info("Updating existing agent: %s", name);
    reject_twice(kwargs, "update_agent", "name");
    auto args = args_from<UpdateAgentArgs>(kwargs);
    args.name = name;
    return update_agent(found.front().id.value_or(""), args);
  }
  if (found.size() > 1) throw base::ValueError("Multiple agents found with name '" + name + "'");
  agents_logger().info("Creating new agent: %s", name);
  reject_twice(kwargs, "create_agent", "name");
  auto args = create_args_from(kwargs);
  args.name = name;
  return create_agent(args);
}

}  // namespace rovid_uve
