// Agent configuration normalisation.
//
// Keeps an agent's run settings consistent wherever a definition is
// imported, merged, sent or run: credentials stripped, exactly one way of
// naming the language model, and one canonical time-out (a positive integer
// under `agent_config.timeout_seconds`).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/json.hpp"

namespace rovid_uve {

struct SanitizeAgentConfigOptions {
  bool strip_credentials = true;
  bool strip_lm_identity = false;
};

// The configuration without `lm_credentials` (unless told otherwise) and,
// on request, without `lm_provider`, `lm_name` and `lm_base_url`.
base::Json sanitize_agent_config(const base::Json& agent_config,
                                 const SanitizeAgentConfigOptions& options = {});

// The language-model selection ({"model": ...} or {"language_model_id": ...}
// or {}) and whether the identity keys should leave the configuration.
std::pair<base::Json, bool> resolve_language_model_selection(const base::Json& merged_data,
                                                             const std::optional<std::string>& cli_model);

// An imported agent definition with the legacy language-model settings of
// its configuration moved to the top level.
base::Json normalize_agent_config_for_import(const base::Json& agent_data,
                                             const std::optional<std::string>& cli_model = std::nullopt);

struct TimeoutConfigOptions {
  // A time-out given explicitly; empty when not given (null counts the same).
  std::optional<base::Json> explicit_timeout;
  // The time-out used when neither the configuration nor the caller has one.
  std::optional<base::Json> fallback_timeout;
};

// A copy of the configuration whose `timeout_seconds` is canonical: the one
// it holds, else the explicit time-out, else the fallback (none added when
// all are missing).
base::Json normalize_timeout_seconds_config(const base::Json& raw_config,
                                            const TimeoutConfigOptions& options = {});

// A positive integer from an integer or a text of decimal digits (trimmed).
std::int64_t normalize_timeout_seconds_value(const base::Json& value);

}  // namespace rovid_uve
