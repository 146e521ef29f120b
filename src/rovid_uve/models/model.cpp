#include "rovid_uve/models/model.hpp"

#include "base/pyrepr.hpp"
#include "base/record.hpp"
#include "rovid_uve/models/_fields.hpp"
#include "rovid_uve/models/_provider_mappings.hpp"
#include "rovid_uve/models/_validation.hpp"

namespace rovid_uve {
namespace rf = record_fields;

namespace {

// Present and neither empty text nor an empty mapping.
bool non_empty(const std::optional<base::Json>& value) {
  return value && base::py_truthy(*value);
}

}  // namespace

Model::Model(ModelFields fields) {
  base::FieldErrors errors("Model");
  assign(errors, std::move(fields), true);
  errors.raise_if_any();
}

void Model::assign(base::FieldErrors& errors, ModelFields fields, bool check_id) {
  if (check_id) errors.check("id", [&] { id = validate_id(fields.id); });
  if (fields.credentials && !fields.credentials->is_null()) {
    if (fields.credentials->is_string() || fields.credentials->is_object()) {
      credentials = std::move(fields.credentials);
    } else {
      errors.add("credentials", "Input should be a valid string or a valid dictionary", "union_type");
    }
  }
  if (fields.hyperparameters && !fields.hyperparameters->is_null()) {
    if (fields.hyperparameters->is_object()) {
      hyperparameters = std::move(fields.hyperparameters);
    } else {
      errors.add("hyperparameters", std::string(rf::kDictType), "dict_type");
    }
  }
  base_url = std::move(fields.base_url);
}

Model Model::from_json(const base::Json& data) {
  rf::require_mapping(data, "Model");
  base::FieldErrors errors("Model");
  ModelFields fields;
  bool id_is_text = false;
  if (rf::require_key(errors, data, "id")) {
    if (data["id"].is_string()) {
      fields.id = data["id"].get<std::string>();
      id_is_text = true;
    } else {
      errors.add("id", std::string(rf::kStringType), "string_type");
    }
  }
  if (auto it = data.find("credentials"); it != data.end()) fields.credentials = *it;
  if (auto it = data.find("hyperparameters"); it != data.end()) fields.hyperparameters = *it;
  // Failures are reported in the order the fields are declared.
  Model model{Unchecked{}};
  model.assign(errors, std::move(fields), id_is_text);
  if (auto it = data.find("base_url"); it != data.end() && !it->is_null()) {
    if (it->is_string()) {
      model.base_url = it->get<std::string>();
    } else {
      errors.add("base_url", std::string(rf::kStringType), "string_type");
    }
  }
  errors.raise_if_any();
  return model;
}

std::string Model::validate_id(std::string_view id) { return _validate_model(id); }

std::pair<std::string, base::Json> Model::to_zuz_iradaz_format() const {
  if (id.find('/') == std::string::npos) return {id, base::Json::object()};
  const auto [provider, model_name] = split_model_id(id);
  base::Json config = build_agent_config(provider);
  std::string model_string = build_model_string(provider, model_name, config);
  return {std::move(model_string), std::move(config)};
}

base::Json Model::build_agent_config(std::string_view provider) const {
  base::Json config = base::Json::object();
  if (non_empty(credentials)) {
    if (credentials->is_string()) {
      config["lm_api_key"] = *credentials;
    } else if (credentials->is_object()) {
      config["lm_credentials"] = *credentials;
    }
  }
  if (hyperparameters && hyperparameters->is_object() && !hyperparameters->empty()) {
    config["lm_hyperparameters"] = *hyperparameters;
  }
  if (auto url = resolve_base_url(provider); url && !url->empty()) config["lm_base_url"] = *url;
  return config;
}

std::optional<std::string> Model::resolve_base_url(std::string_view provider) const {
  if (base_url && !base_url->empty()) return base_url;
  auto fallback = get_base_url(provider);
  if (fallback && !fallback->empty()) return fallback;
  return std::nullopt;
}

std::string Model::build_model_string(std::string_view provider, std::string_view model_name,
                                      const base::Json& config) const {
  const std::string driver = get_driver(provider);
  if (provider == "custom") {
    auto it = config.find("lm_base_url");
    if (it != config.end() && base::py_truthy(*it)) {
      return driver + "/" + base::py_str(*it) + ":" + std::string(model_name);
    }
  }
  return driver + "/" + std::string(model_name);
}

std::string Model::repr() const {
  std::string text = "Model(id=" + base::py_repr(id) + ", credentials=";
  text += non_empty(credentials) ? "***" : "None";
  text += ", hyperparameters=";
  text += hyperparameters ? base::py_repr(*hyperparameters) : "None";
  text += ", base_url=";
  text += base_url ? base::py_repr(*base_url) : "None";
  text += ")";
  return text;
}

}  // namespace rovid_uve
