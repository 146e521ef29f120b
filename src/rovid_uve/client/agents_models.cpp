// Language models of agent writes: a "provider/model" reference resolved
// to the id of one of the platform's seeded models, a UUID taken as the id,
// and a Model's hyperparameters carried into the agent configuration.
#include "base/errors.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "base/warnings.hpp"
#include "rovid_uve/client/detail/agents_internal.hpp"
#include "rovid_uve/models/_provider_mappings.hpp"
#include "rovid_uve/models/_validation.hpp"
#include "rovid_uve/utils/resource_refs.hpp"

namespace rovid_uve::detail {

namespace {

std::string text_of(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> id_of(const base::Json& row) {
  const auto it = row.find("id");
  if (it == row.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : base::py_str(*it);
}

base::Json take(ArgMap& known, std::string_view key) {
  const ArgValue* value = known.find(key);
  base::Json out = value != nullptr ? value->json() : base::Json(nullptr);
  known.erase(key);
  return out;
}

const char* kSelectorError = "Provide exactly one exact language model selector.";

}  // namespace

std::vector<base::Json> seeded_language_models(const std::vector<base::Json>& models) {
  std::vector<base::Json> seeded;
  for (const auto& row : models) {
    if (!row.is_object()) {
      agents_logger().warning("Skipping malformed language model row during seeded filtering: expected dict, got %s",
                              base::py_type_name(row));
      continue;
    }
    const auto account = row.find("account_id");
    if (account == row.end() || account->is_null()) seeded.push_back(row);
  }
  return seeded;
}

std::optional<std::string> find_exact_model_match(std::string_view model_str, const std::vector<base::Json>& models) {
  for (const auto& row : models) {
    const std::string provider = text_of(row, "provider"), name = text_of(row, "name");
    if ((!provider.empty() && !name.empty() && provider + "/" + name == model_str) || name == model_str) {
      return id_of(row);
    }
  }
  return std::nullopt;
}

std::optional<std::string> try_resolve_with_driver_mapping(std::string_view model_str,
                                                           const std::vector<base::Json>& models) {
  const auto slash = model_str.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string provider(model_str.substr(0, slash));
  const std::string driver = get_driver(provider);
  if (driver == provider) return std::nullopt;
  const std::string wanted = driver + "/" + std::string(model_str.substr(slash + 1));
  for (const auto& row : models) {
    const std::string row_provider = text_of(row, "provider"), name = text_of(row, "name");
    if (!row_provider.empty() && !name.empty() && row_provider + "/" + name == wanted) return id_of(row);
  }
  return std::nullopt;
}

std::optional<std::string> resolve_language_model_id(AgentClient& client, const std::optional<std::string>& model_str,
                                                     bool suppress_errors) {
  if (!model_str || model_str->empty() || client.skip_model_resolution) return std::nullopt;
  try {
    const auto seeded = seeded_language_models(client.list_language_models());
    if (auto id = find_exact_model_match(*model_str, seeded); id && !id->empty()) return id;
    return try_resolve_with_driver_mapping(*model_str, seeded);
  } catch (const std::exception& e) {
    agents_logger().debug("Language model resolution failed: %s", base::describe(e));
    if (suppress_errors) return std::nullopt;
    throw;
  }
}

std::pair<ArgValue, base::Json> unwrap_model_object(const ArgValue& resolved_model) {
  const Model* model = resolved_model.model();
  if (model == nullptr) return {resolved_model, nullptr};
  base::Json hyperparameters = model->hyperparameters && base::py_truthy(*model->hyperparameters)
                                   ? *model->hyperparameters
                                   : base::Json(nullptr);
  const bool credentials = model->credentials && base::py_truthy(*model->credentials);
  const bool base_url = model->base_url && !model->base_url->empty();
  if (credentials || base_url) {
    base::warnings::warn(
        "Model object contains local configuration (credentials or base_url) which is ignored for remote "
        "deployment. Hyperparameters are persisted via agent_config.lm_hyperparameters.",
        base::warnings::Category::User, 3);
  }
  return {ArgValue(model->id), std::move(hyperparameters)};
}

base::Json resolve_explicit_language_model_id(AgentClient& client, const ArgValue& resolved_model, ArgMap& known,
                                              bool model_is_explicit) {
  const base::Json given = take(known, "language_model_id");
  if (base::py_truthy(given)) {
    if (model_is_explicit) throw base::ValueError(kSelectorError);
    return given;
  }
  if (const auto text = resolved_model.text()) {
    const auto id = resolve_language_model_id(client, *text, !model_is_explicit);
    if (model_is_explicit && (!id || id->empty())) {
      throw base::ValueError("Seeded language model '" + *text +
                             "' not found. Use a language model UUID in `model=` for exact tenant-owned bindings.");
    }
    return base::json_or_null(id);
  }
  return given;
}

ModelSelection process_model_fields(AgentClient& client, const ArgValue& resolved_model, ArgMap& known,
                                    bool model_is_explicit) {
  auto [model, hyperparameters] = unwrap_model_object(resolved_model);
  if (const auto text = model.text(); text && is_uuid(*text)) {
    if (const ArgValue* id = known.find("language_model_id"); id != nullptr && !id->is_null()) {
      throw base::ValueError(kSelectorError);
    }
    return {model, *text, nullptr, nullptr, std::move(hyperparameters)};
  }
  if (const auto text = model.text()) model = ArgValue(_validate_model(*text));
  base::Json id = resolve_explicit_language_model_id(client, model, known, model_is_explicit);
  base::Json provider = take(known, "provider");
  base::Json model_name = take(known, "model_name");
  return {std::move(model), std::move(id), std::move(provider), std::move(model_name), std::move(hyperparameters)};
}

base::Json merge_remote_model_hyperparameters(const base::Json& agent_config, const base::Json& hyperparameters) {
  if (hyperparameters.is_null()) return agent_config.is_null() ? base::Json(nullptr) : agent_config;
  base::Json merged = agent_config.is_null() ? base::Json::object() : agent_config;
  merged["lm_hyperparameters"] = hyperparameters;
  return merged;
}

void resolve_update_model_fields(AgentClient& client, ArgMap& known) {
  if (!known.contains("model") && !known.contains("language_model_id")) return;
  const ArgValue* given = known.find("model");
  const bool model_is_explicit = given != nullptr && !given->is_null();
  const ArgValue model = given != nullptr ? *given : ArgValue();
  known.erase("model");
  ModelSelection s = process_model_fields(client, model, known, model_is_explicit);
  if (!s.model.is_null()) known.set("model", s.model);
  if (!s.language_model_id.is_null()) known.set("language_model_id", s.language_model_id);
  if (!s.provider.is_null()) known.set("provider", s.provider);
  if (!s.model_name.is_null()) known.set("model_name", s.model_name);
  if (!s.hyperparameters.is_null()) known.set("_remote_model_hyperparameters", s.hyperparameters);
}

base::Json resolve_patch_model_fields(AgentClient& client, ArgMap& known) {
  const ArgValue* given = known.find("model");
  const bool model_is_explicit = given != nullptr && !given->is_null();
  const ArgValue* id = known.find("language_model_id");
  const bool has_selector = model_is_explicit || (id != nullptr && !id->is_null());
  const ArgValue model = given != nullptr ? *given : ArgValue();
  known.erase("model");
  if (!has_selector) return nullptr;
  ModelSelection s = process_model_fields(client, model, known, model_is_explicit);
  if (!s.language_model_id.is_null()) known.set("language_model_id", s.language_model_id);
  if (!s.provider.is_null()) known.set("provider", s.provider);
  if (!s.model_name.is_null()) known.set("model_name", s.model_name);
  return s.hyperparameters;
}

}  // namespace rovid_uve::detail
