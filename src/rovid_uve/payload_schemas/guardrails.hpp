// The "guardrails" entry of an agent configuration as typed records, for
// callers that build or check guardrail payloads.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace rovid_uve {

struct FieldDescription {
  std::string_view name;
  std::string_view description;
};

// Payload schema of one guardrail engine's configuration.
class GuardrailEnginePayload {
 public:
  // `config` must be a mapping (base::RecordValidationError otherwise).
  GuardrailEnginePayload(std::string engine_type, base::Json engine_config);
  // Both fields required; other keys dropped.
  static GuardrailEnginePayload from_json(const base::Json& data);
  base::Json to_json() const;

  std::string type;    // any text, e.g. "phrase_matcher", "nemo"
  base::Json config;   // a mapping

  static constexpr auto kFields = std::to_array<FieldDescription>({
      {"type", "The type of guardrail engine (e.g., 'phrase_matcher', 'nemo')"},
      {"config", "Engine-specific configuration parameters"},
  });
  friend bool operator==(const GuardrailEnginePayload&, const GuardrailEnginePayload&) = default;
};

// Container of all guardrail settings within an agent's configuration.
class GuardrailPayload {
 public:
  GuardrailPayload() = default;
  GuardrailPayload(bool is_enabled, std::vector<GuardrailEnginePayload> engine_list)
      : enabled(is_enabled), engines(std::move(engine_list)) {}
  // Elements of "engines" are built from mappings; other keys dropped.
  static GuardrailPayload from_json(const base::Json& data);
  base::Json to_json() const;

  bool enabled = true;
  std::vector<GuardrailEnginePayload> engines;

  static constexpr auto kFields = std::to_array<FieldDescription>({
      {"enabled", "Global toggle to enable or disable all guardrails"},
      {"engines", "List of configured guardrail engines"},
  });
  friend bool operator==(const GuardrailPayload&, const GuardrailPayload&) = default;
};

}  // namespace rovid_uve
