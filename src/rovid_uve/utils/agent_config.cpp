#include "rovid_uve/utils/agent_config.hpp"
#include "rovid_uve/utils/detail/agent_config_internal.hpp"

#include <limits>

#include "base/errors.hpp"
#include "rovid_uve/models/_validation.hpp"
#include "rovid_uve/utils/pytext.hpp"
#include "base/pyrepr.hpp"

namespace rovid_uve {
namespace {

base::Json get_or_null(const base::Json& mapping, const char* key) {
  if (mapping.is_object() && mapping.contains(key)) return mapping.at(key);
  return nullptr;
}

base::Json without(const base::Json& mapping, std::initializer_list<const char*> keys) {
  base::Json out = base::Json::object();
  for (auto it = mapping.begin(); it != mapping.end(); ++it) {
    bool drop = false;
    for (const char* k : keys)
      if (it.key() == k) drop = true;
    if (!drop) out[it.key()] = it.value();
  }
  return out;
}

[[noreturn]] void timeout_error() { throw base::ValueError(kTimeoutSecondsError); }

}  // namespace

base::Json _strip_agent_config_credentials(const base::Json& agent_config) {
  if (!agent_config.is_object()) return base::Json::object();
  return without(agent_config, {"lm_credentials"});
}

base::Json sanitize_agent_config(const base::Json& agent_config,
                                 const SanitizeAgentConfigOptions& options) {
  base::Json working;
  if (options.strip_credentials) {
    working = _strip_agent_config_credentials(agent_config);
  } else {
    working = base::py_truthy(agent_config) ? agent_config : base::Json::object();
  }
  if (options.strip_lm_identity && working.is_object()) {
    working = without(working, {"lm_provider", "lm_name", "lm_base_url"});
  }
  return working;
}

std::pair<base::Json, bool> resolve_language_model_selection(const base::Json& merged_data,
                                                             const std::optional<std::string>& cli_model) {
  if (cli_model && !cli_model->empty()) {
    return {base::Json{{"model", _validate_model(*cli_model)}}, false};
  }
  const base::Json language_model_id = get_or_null(merged_data, "language_model_id");
  if (base::py_truthy(language_model_id)) {
    return {base::Json{{"language_model_id", language_model_id}}, true};
  }
  base::Json agent_config = get_or_null(merged_data, "agent_config");
  if (!base::py_truthy(agent_config)) agent_config = base::Json::object();
  if (agent_config.is_object()) {
    const base::Json lm_name = get_or_null(agent_config, "lm_name");
    if (base::py_truthy(lm_name)) {
      if (!lm_name.is_string()) {
        throw base::TypeError("argument of type '" + base::py_type_name(lm_name) + "' is not iterable");
      }
      return {base::Json{{"model", _validate_model(lm_name.get<std::string>())}}, true};
    }
  }
  return {base::Json::object(), false};
}

base::Json& _apply_cli_model_override(base::Json& normalized_data, const std::string& cli_model) {
  normalized_data["model"] = cli_model;
  return normalized_data;
}

base::Json& _cleanup_existing_language_model(base::Json& normalized_data, const base::Json& agent_config) {
  normalized_data["agent_config"] = without(agent_config, {"lm_provider", "lm_name", "lm_base_url"});
  return normalized_data;
}

base::Json _extract_lm_settings(const base::Json& agent_config) {
  base::Json out = base::Json::object();
  if (agent_config.contains("lm_name")) out["model"] = agent_config.at("lm_name");
  if (agent_config.contains("lm_provider")) out["lm_provider"] = agent_config.at("lm_provider");
  return out;
}

base::Json _sanitize_agent_config(const base::Json& agent_config) {
  return without(agent_config, {"lm_base_url", "lm_provider", "lm_name"});
}

base::Json& _extract_lm_from_agent_config(base::Json& normalized_data, const base::Json& agent_config) {
  const base::Json settings = _extract_lm_settings(agent_config);
  if (settings.empty()) return normalized_data;
  for (auto it = settings.begin(); it != settings.end(); ++it) normalized_data[it.key()] = it.value();
  normalized_data["agent_config"] = _sanitize_agent_config(agent_config);
  return normalized_data;
}

base::Json normalize_agent_config_for_import(const base::Json& agent_data,
                                             const std::optional<std::string>& cli_model) {
  base::Json normalized = agent_data;
  if (!normalized.is_object()) return normalized;
  const base::Json agent_config =
      normalized.contains("agent_config") ? normalized["agent_config"] : base::Json::object();
  if (!agent_config.is_object()) return normalized;
  if (cli_model && !cli_model->empty()) return _apply_cli_model_override(normalized, *cli_model);
  if (base::py_truthy(get_or_null(normalized, "language_model_id"))) {
    return _cleanup_existing_language_model(normalized, agent_config);
  }
  return _extract_lm_from_agent_config(normalized, agent_config);
}

std::int64_t normalize_timeout_seconds_value(const base::Json& value) {
  if (value.is_boolean()) timeout_error();
  std::int64_t result = 0;
  if (value.is_string()) {
    const std::string text = pytext::strip(value.get_ref<const std::string&>());
    if (text.empty()) timeout_error();
    for (char c : text) {
      if (c < '0' || c > '9') timeout_error();
      if (result > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) {
        // Beyond 64 bits: still a positive integer, kept at the largest value.
        result = std::numeric_limits<std::int64_t>::max();
        break;
      }
      result = result * 10 + (c - '0');
    }
  } else if (value.is_number_integer()) {
    result = value.get<std::int64_t>();
  } else if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    result = u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? std::numeric_limits<std::int64_t>::max()
                 : static_cast<std::int64_t>(u);
  } else {
    timeout_error();
  }
  if (result <= 0) timeout_error();
  return result;
}

base::Json normalize_timeout_seconds_config(const base::Json& raw_config,
                                            const TimeoutConfigOptions& options) {
  base::Json config = base::py_truthy(raw_config) && raw_config.is_object() ? raw_config : base::Json::object();
  if (config.contains("timeout_seconds")) {
    config["timeout_seconds"] = normalize_timeout_seconds_value(config["timeout_seconds"]);
    return config;
  }
  std::optional<base::Json> resolved;
  if (options.explicit_timeout && !options.explicit_timeout->is_null()) {
    resolved = base::Json(normalize_timeout_seconds_value(*options.explicit_timeout));
  }
  if (!resolved && options.fallback_timeout && !options.fallback_timeout->is_null()) {
    resolved = options.fallback_timeout;
  }
  if (resolved) config["timeout_seconds"] = normalize_timeout_seconds_value(*resolved);
  return config;
}

}  // namespace rovid_uve
