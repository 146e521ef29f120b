// The per-engine steps of serialising a guardrail manager.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through serializer.hpp.
#pragma once

#include "rovid_uve/guardrails/serializer.hpp"

namespace rovid_uve {

base::Json _serialize_phrase_matcher(const zid_runtime::Object& engine);
base::Json _serialize_nemo(const zid_runtime::Object& engine);

// The engine dump's "config" (a copy), else its base configuration's dump,
// else an empty mapping.
base::Json _engine_config_dict(const zid_runtime::Object& engine);

}  // namespace rovid_uve
