#include "rovid_uve/guardrails/serializer.hpp"
#include "rovid_uve/guardrails/detail/serializer_internal.hpp"

#include "base/errors.hpp"
#include "rovid_uve/guardrails.hpp"

namespace rovid_uve {
namespace {

base::Json enabled_of(const zid_runtime::Object& manager) {
  const auto* m = dynamic_cast<const GuardrailManagerObject*>(&manager);
  return m && m->has_enabled() ? m->enabled() : base::Json(true);
}

bool is_instance(const zid_runtime::Symbol& cls, const zid_runtime::Symbol& object) {
  const auto* c = dynamic_cast<const zid_runtime::Class*>(cls.get());
  if (!c) throw base::TypeError("isinstance() arg 2 must be a type, a tuple of types, or a union");
  return object && c->is_instance(*object);
}

}  // namespace

base::Json serialize_guardrail_manager(const zid_runtime::Object& manager) {
  zid_runtime::Symbol nemo_class;
  zid_runtime::Symbol phrase_class;
  try {
    nemo_class = guardrails_getattr("NemoGuardrailEngine");
    phrase_class = guardrails_getattr("PhraseMatcherEngine");
  } catch (const base::ImportError&) {
    return base::Json{{"enabled", enabled_of(manager)}, {"engines", base::Json::array()}};
  }
  base::Json engines = base::Json::array();
  const auto* m = dynamic_cast<const GuardrailManagerObject*>(&manager);
  if (m && m->has_engines()) {
    for (const auto& engine : m->engines()) {
      if (is_instance(phrase_class, engine)) {
        engines.push_back({{"type", "phrase_matcher"}, {"config", _serialize_phrase_matcher(*engine)}});
      } else if (is_instance(nemo_class, engine)) {
        engines.push_back({{"type", "nemo"}, {"config", _serialize_nemo(*engine)}});
      }
    }
  }
  return base::Json{{"enabled", enabled_of(manager)}, {"engines", std::move(engines)}};
}

base::Json _serialize_phrase_matcher(const zid_runtime::Object& engine) { return _engine_config_dict(engine); }

base::Json _serialize_nemo(const zid_runtime::Object& engine) { return _engine_config_dict(engine); }

base::Json _engine_config_dict(const zid_runtime::Object& engine) {
  const auto* e = dynamic_cast<const GuardrailEngineObject*>(&engine);
  if (e && e->has_model_dump()) {
    try {
      base::Json dump = e->model_dump();
      if (dump.is_object()) {
        auto it = dump.find("config");
        if (it != dump.end() && it->is_object()) return *it;
      }
    } catch (const std::exception&) {
      // A failing dump falls back to the base configuration.
    }
  }
  auto config = e ? e->config() : nullptr;
  if (!config) return base::Json::object();
  base::Json dump = config->model_dump();
  if (!dump.is_object()) throw base::TypeError("engine configuration dump is not a mapping");
  return dump;
}

}  // namespace rovid_uve
