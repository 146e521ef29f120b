// Turns a guardrail manager of the local runtime library into the
// "guardrails" entry of an agent configuration:
//   {"enabled": <manager.enabled, true when absent>,
//    "engines": [{"type": "phrase_matcher" | "nemo", "config": {...}}, ...]}
// One entry per recognised engine, in the manager's order; other objects are
// left out silently. Without the runtime library the engine list is empty.
#pragma once

#include <memory>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/utils/zid_runtime.hpp"

namespace rovid_uve {

// The members of the runtime library's guardrail objects that the serializer
// reads. A runtime object lacking one reports it absent (the defaults).

// An engine's base configuration.
class GuardrailEngineConfigObject : public zid_runtime::Object {
 public:
  virtual base::Json model_dump() const = 0;
};

class GuardrailEngineObject : public zid_runtime::Object {
 public:
  // Whether the engine has a callable model_dump.
  virtual bool has_model_dump() const { return false; }
  // {"type": ..., "config": {...}} with the engine's full configuration.
  virtual base::Json model_dump() const { return nullptr; }
  // The base configuration, or null when the engine has none.
  virtual std::shared_ptr<const GuardrailEngineConfigObject> config() const { return nullptr; }
};

class GuardrailManagerObject : public zid_runtime::Object {
 public:
  virtual bool has_engines() const { return false; }
  // Iterated once; may throw (a value that cannot be iterated).
  virtual std::vector<zid_runtime::Symbol> engines() const { return {}; }
  virtual bool has_enabled() const { return false; }
  // Copied as it is (not converted to a boolean).
  virtual base::Json enabled() const { return true; }
};

base::Json serialize_guardrail_manager(const zid_runtime::Object& manager);

}  // namespace rovid_uve
