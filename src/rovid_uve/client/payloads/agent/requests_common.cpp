// The listing query, the language-model rules and the services every agent
// body builder shares.
#include <algorithm>

#include "base/errors.hpp"
#include "base/pytext.hpp"
#include "base/pyrepr.hpp"
#include "rovid_uve/client/payloads/agent/requests.hpp"
#include "rovid_uve/client/payloads/agent/detail/requests_internal.hpp"
#include "rovid_uve/utils/agent_config.hpp"

namespace rovid_uve {

namespace {

std::string repr_of(const std::optional<std::string>& v) { return v ? base::py_repr(base::Json(*v)) : "None"; }
std::string repr_of(const std::optional<long long>& v) { return v ? std::to_string(*v) : "None"; }
std::string repr_of(const std::optional<bool>& v) { return v ? (*v ? "True" : "False") : "None"; }

}  // namespace

base::Json AgentListParams::to_query_params() const {
  base::Json params = base::Json::object();
  const auto add_text = [&params](const char* key, const std::optional<std::string>& value) {
    if (value) params[key] = *value;
  };
  add_text("agent_type", agent_type);
  add_text("framework", framework);
  add_text("name", name);
  add_text("version", version);
  if (limit) {
    if (*limit < 1 || *limit > 100) throw base::ValueError("limit must be between 1 and 100 inclusive");
    params["limit"] = *limit;
  }
  if (page) {
    if (*page < 1) throw base::ValueError("page must be >= 1");
    params["page"] = *page;
  }
  if (include_deleted) params["include_deleted"] = *include_deleted ? "true" : "false";
  if (sync_langflow_agents) params["sync_langflow_agents"] = *sync_langflow_agents ? "true" : "false";
  add_text("created_at_start", created_at_start);
  add_text("created_at_end", created_at_end);
  add_text("updated_at_start", updated_at_start);
  add_text("updated_at_end", updated_at_end);
  if (metadata) {
    for (const auto& [key, value] : *metadata) {
      if (value) params["metadata." + key] = *value;
    }
  }
  return params;
}

std::string AgentListParams::repr() const {
  std::string meta = "None";
  if (metadata) {
    meta = "{";
    for (std::size_t i = 0; i < metadata->size(); ++i) {
      const auto& [key, value] = (*metadata)[i];
      meta += (i ? ", " : "") + base::py_repr(base::Json(key)) + ": " + repr_of(value);
    }
    meta += "}";
  }
  return "AgentListParams(agent_type=" + repr_of(agent_type) + ", framework=" + repr_of(framework) +
         ", name=" + repr_of(name) + ", version=" + repr_of(version) + ", limit=" + repr_of(limit) +
         ", page=" + repr_of(page) + ", include_deleted=" + repr_of(include_deleted) +
         ", created_at_start=" + repr_of(created_at_start) + ", created_at_end=" + repr_of(created_at_end) +
         ", updated_at_start=" + repr_of(updated_at_start) + ", updated_at_end=" + repr_of(updated_at_end) +
         ", sync_langflow_agents=" + repr_of(sync_langflow_agents) + ", metadata=" + meta + ")";
}

base::Json resolve_language_model_fields(const LanguageModelInputs& in) {
  if (base::pytext::non_empty(in.language_model_id)) return base::Json{{"language_model_id", *in.language_model_id}};
  std::optional<std::string> chosen_model =
      base::pytext::non_empty(in.model_name) ? in.model_name : (base::pytext::non_empty(in.model) ? in.model : in.default_model);
  std::optional<std::string> chosen_provider = in.provider ? in.provider : in.default_provider;
  if (base::pytext::non_empty(chosen_model)) {
    if (const auto slash = chosen_model->find('/'); slash != std::string::npos) {
      chosen_provider = chosen_model->substr(0, slash);
      chosen_model = chosen_model->substr(slash + 1);
    }
  }
  base::Json fields = base::Json::object();
  if (chosen_model) fields["model_name"] = *chosen_model;
  if (base::pytext::non_empty(chosen_provider)) fields["provider"] = *chosen_provider;
  return fields;
}

void merge_payload_fields(base::Json& payload, const base::Json& extra_fields, AgentImportOperation operation) {
  if (!extra_fields.is_object() || extra_fields.empty()) return;
  for (auto it = extra_fields.begin(); it != extra_fields.end(); ++it) {
    const ImportFieldPlan plan = get_import_field_plan(it.key(), operation);
    if (!plan.copy || it.value().is_null()) continue;
    base::Json value = agent_requests::copy_structure(it.value());
    if (plan.sanitize && value.is_object()) value = agent_requests::sanitize_agent_config(value);
    payload[it.key()] = std::move(value);
  }
}

namespace agent_requests {

base::Json copy_structure(const base::Json& value) { return value; }

base::Json sanitize_agent_config(const base::Json& agent_config) {
  if (agent_config.is_null()) return nullptr;
  if (!agent_config.is_object()) return agent_config;
  base::Json out = base::Json::object();
  for (auto it = agent_config.begin(); it != agent_config.end(); ++it) {
    if (std::find(kLmConflictKeys.begin(), kLmConflictKeys.end(), it.key()) != kLmConflictKeys.end()) continue;
    out[it.key()] = it.value();
  }
  return out;
}

base::Json merge_timeout_seconds(const base::Json& agent_config, const base::Json& timeout) {
  if (agent_config.is_null() && timeout.is_null()) return nullptr;
  TimeoutConfigOptions options;
  if (!timeout.is_null()) options.explicit_timeout = timeout;
  return normalize_timeout_seconds_config(agent_config, options);
}

base::Json read_attribute(const ObjectView* object, std::string_view name) {
  if (object == nullptr) return nullptr;
  const auto attribute = object->get_attribute(name);
  if (!attribute || attribute->callable()) return nullptr;
  return attribute->value;
}

base::Json existing_language_model_fields(const ObjectView* current_agent) {
  const base::Json id = read_attribute(current_agent, "language_model_id");
  if (base::py_truthy(id)) return base::Json{{"language_model_id", id}};
  base::Json fields = base::Json::object();
  const base::Json config = read_attribute(current_agent, "agent_config");
  if (config.is_object()) {
    if (const auto p = config.find("lm_provider"); p != config.end() && base::py_truthy(*p)) fields["provider"] = *p;
    if (const auto n = config.find("lm_name"); n != config.end() && base::py_truthy(*n)) fields["model_name"] = *n;
  }
  if (fields.empty()) {
    if (!DEFAULT_AGENT_PROVIDER.empty()) fields["provider"] = std::string(DEFAULT_AGENT_PROVIDER);
    fields["model_name"] = std::string(DEFAULT_MODEL);
  }
  return fields;
}

}  // namespace agent_requests
}  // namespace rovid_uve
