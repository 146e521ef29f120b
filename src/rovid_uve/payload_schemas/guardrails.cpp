#include "rovid_uve/payload_schemas/guardrails.hpp"

#include "base/record.hpp"
#include "rovid_uve/models/_fields.hpp"

namespace rovid_uve {
namespace rf = record_fields;

GuardrailEnginePayload::GuardrailEnginePayload(std::string engine_type, base::Json engine_config)
    : type(std::move(engine_type)), config(std::move(engine_config)) {
  if (!this->config.is_object()) {
    throw base::RecordValidationError("GuardrailEnginePayload", {{"config", std::string(rf::kDictType), "dict_type"}});
  }
}

GuardrailEnginePayload GuardrailEnginePayload::from_json(const base::Json& data) {
  rf::Reader r(data, "GuardrailEnginePayload", rf::Reader::Source::mapping);
  auto type = r.required("type", rf::as_text);
  auto config = r.required("config", rf::as_mapping);
  r.finish();
  return GuardrailEnginePayload(std::move(*type), std::move(*config));
}

base::Json GuardrailEnginePayload::to_json() const { return base::Json{{"type", type}, {"config", config}}; }

GuardrailPayload GuardrailPayload::from_json(const base::Json& data) {
  rf::Reader r(data, "GuardrailPayload", rf::Reader::Source::mapping);
  GuardrailPayload payload;
  payload.enabled = r.with_default("enabled", rf::as_flag, payload.enabled);
  // An engine inside the list is reported as a record: a non-mapping names
  // the record it should have been.
  const auto engine = [](const base::Json& e) {
    if (!e.is_object()) {
      rf::invalid("model_type", "Input should be a valid dictionary or instance of GuardrailEnginePayload");
    }
    return GuardrailEnginePayload::from_json(e);
  };
  payload.engines = r.with_default(
      "engines", [&](const base::Json& v) { return rf::as_record_list(v, engine); }, std::move(payload.engines));
  r.finish();
  return payload;
}

base::Json GuardrailPayload::to_json() const {
  base::Json engines_json = base::Json::array();
  for (const auto& engine : engines) engines_json.push_back(engine.to_json());
  return base::Json{{"enabled", enabled}, {"engines", std::move(engines_json)}};
}

}  // namespace rovid_uve
