// The environment and sandbox rules behind the filesystem records: env and
// secret_env mappings, a provider's template, the provider input kept in a
// stored back-end entry, and the text forms the records share.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through filesystem.hpp.
#pragma once

#include "rovid_uve/models/filesystem.hpp"

namespace rovid_uve {

// None stays none; a mapping of text to text is returned as it is (empty
// texts allowed); anything else throws base::ValueError(ENV_VALIDATION_ERROR).
std::optional<EnvMap> _validate_env_mapping(const base::Json& value);

// A text is wrapped, a SecretStr kept; blank (once trimmed) or any other
// value throws base::ValueError(SECRET_ENV_VALIDATION_ERROR). Not trimmed.
base::SecretStr _normalize_secret_env_value(const base::Json& value);
base::SecretStr _normalize_secret_env_value(const base::SecretStr& value);

// None stays none; otherwise a new mapping in input order whose keys are
// non-blank text (kept untrimmed) and whose values pass the rule above.
std::optional<SecretEnvMap> _validate_secret_env_mapping(const base::Json& value);
std::optional<SecretEnvMap> _validate_secret_env_mapping(const std::optional<SecretEnvMap>& value);

// None gives null; otherwise a new mapping, same keys and order, each value
// "**********" when redacting, else the raw text.
base::Json _serialize_secret_env(const std::optional<SecretEnvMap>& value, bool redact = false);

// The first non-empty stripped value of the named environment variables, or "".
std::string _first_env_value(const std::vector<std::string>& names);

// A provider's template: explicit (trimmed) value; an explicit none blocks
// the fallbacks; then the provider's own variables; then e2b's default.
std::optional<std::string> _resolve_sandbox_template(std::string_view provider_name,
                                                     const std::optional<std::string>& explicit_template,
                                                     bool explicit_template_set = false);

// The provider input kept in a stored back-end entry ("type", "domain",
// "template"), or none when the entry is not a known sandbox entry.
std::optional<base::Json> _extract_sandbox_provider_input(const base::Json& backend_config);

namespace record_fields {
class Reader;
}  // namespace record_fields

namespace filesystem_detail {
// Text forms shared by the records: None, or the mapping with each secret
// shown as SecretStr('**********').
std::string env_repr(const std::optional<EnvMap>& env);
std::string secret_env_repr(const std::optional<SecretEnvMap>& secret_env);
base::Json env_json(const EnvMap& env);
// Reads the "env" and "secret_env" keys of a record's mapping, when given,
// through their rules; a failure is recorded under the key.
void read_env_fields(record_fields::Reader& r, std::optional<EnvMap>& env, std::optional<SecretEnvMap>& secret_env);
}  // namespace filesystem_detail

}  // namespace rovid_uve
