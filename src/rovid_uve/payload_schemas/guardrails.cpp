#include "rovid_uve/payload_schemas/guardrails.hpp"

#include "base/record.hpp"
#include "rovid_uve/models/_fields.hpp"

namespace rovid_uve {
namespace rf = record_fields;

GuardrailEnginePayload::GuardrailEnginePayload(std::string type, base::Json config)
    : type(std::move(type)), config(std::move(config)) {
  if (!this->config.is_object()) {
    throw base::RecordValidationError("GuardrailEnginePayload", {{"config", std::string(rf::kDictType), "dict_type"}});
  }
}

GuardrailEnginePayload GuardrailEnginePayload::from_json(const base::Json& data) {
  rf::require_mapping(data, "GuardrailEnginePayload");
  base::FieldErrors errors("GuardrailEnginePayload");
  if (rf::require_key(errors, data, "type") && !data["type"].is_string()) {
    errors.add("type", std::string(rf::kStringType), "string_type");
  }
  if (rf::require_key(errors, data, "config") && !data["config"].is_object()) {
    errors.add("config", std::string(rf::kDictType), "dict_type");
  }
  errors.raise_if_any();
  return GuardrailEnginePayload(data["type"].get<std::string>(), data["config"]);
}

base::Json GuardrailEnginePayload::to_json() const { return base::Json{{"type", type}, {"config", config}}; }

GuardrailPayload GuardrailPayload::from_json(const base::Json& data) {
  rf::require_mapping(data, "GuardrailPayload");
  base::FieldErrors errors("GuardrailPayload");
  GuardrailPayload payload;
  if (auto it = data.find("enabled"); it != data.end()) {
    if (auto flag = rf::lax_bool(*it)) {
      payload.enabled = *flag;
    } else {
      errors.add("enabled", std::string(rf::kBoolType), "bool_parsing");
    }
  }
  if (auto it = data.find("engines"); it != data.end()) {
    if (!it->is_array()) {
      errors.add("engines", std::string(rf::kListType), "list_type");
    } else {
      for (std::size_t i = 0; i < it->size(); ++i) {
        const std::string loc = "engines." + std::to_string(i);
        if (!(*it)[i].is_object()) {
          errors.add(loc, "Input should be a valid dictionary or instance of GuardrailEnginePayload", "model_type");
          continue;
        }
        errors.check(loc, [&] { payload.engines.push_back(GuardrailEnginePayload::from_json((*it)[i])); });
      }
    }
  }
  errors.raise_if_any();
  return payload;
}

base::Json GuardrailPayload::to_json() const {
  base::Json engines_json = base::Json::array();
  for (const auto& engine : engines) engines_json.push_back(engine.to_json());
  return base::Json{{"enabled", enabled}, {"engines", std::move(engines_json)}};
}

}  // namespace rovid_uve
