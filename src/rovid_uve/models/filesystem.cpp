#include "rovid_uve/models/filesystem.hpp"
#include "rovid_uve/models/detail/filesystem_internal.hpp"

#include <filesystem>
#include <system_error>

#include "base/errors.hpp"
#include "base/fs.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "base/record.hpp"
#include "rovid_uve/models/_fields.hpp"
#include "rovid_uve/utils/pytext.hpp"

namespace rovid_uve {
namespace rf = record_fields;

namespace {

base::logging::Logger& logger() {
  static auto& log = base::logging::get_logger("rovid_uve.models.filesystem");
  return log;
}

[[noreturn]] void env_error() { throw base::ValueError(std::string(ENV_VALIDATION_ERROR)); }
[[noreturn]] void secret_env_error() { throw base::ValueError(std::string(SECRET_ENV_VALIDATION_ERROR)); }

}  // namespace

// ---- environment rules -------------------------------------------------

std::optional<EnvMap> _validate_env_mapping(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_object()) env_error();
  EnvMap env;
  for (const auto& [key, item] : value.items()) {
    if (!item.is_string()) env_error();
    env.emplace(key, item.get<std::string>());
  }
  return env;
}

base::SecretStr _normalize_secret_env_value(const base::SecretStr& value) {
  if (pytext::is_blank(value.get_secret_value())) secret_env_error();
  return value;
}

base::SecretStr _normalize_secret_env_value(const base::Json& value) {
  if (!value.is_string()) secret_env_error();
  return _normalize_secret_env_value(base::SecretStr(value.get<std::string>()));
}

namespace {

void check_secret_key(const std::string& key) {
  if (pytext::is_blank(key)) secret_env_error();
}

}  // namespace

std::optional<SecretEnvMap> _validate_secret_env_mapping(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_object()) secret_env_error();
  SecretEnvMap result;
  for (const auto& [key, item] : value.items()) {
    check_secret_key(key);
    result.emplace(key, _normalize_secret_env_value(item));
  }
  return result;
}

std::optional<SecretEnvMap> _validate_secret_env_mapping(const std::optional<SecretEnvMap>& value) {
  if (!value) return std::nullopt;
  SecretEnvMap result;
  for (const auto& [key, item] : *value) {
    check_secret_key(key);
    result.emplace(key, _normalize_secret_env_value(item));
  }
  return result;
}

base::Json _serialize_secret_env(const std::optional<SecretEnvMap>& value, bool redact) {
  if (!value) return nullptr;
  base::Json out = base::Json::object();
  for (const auto& [key, secret] : *value) {
    out[key] = redact ? std::string(base::SecretStr::kMask) : secret.get_secret_value();
  }
  return out;
}

namespace filesystem_detail {

std::string env_repr(const std::optional<EnvMap>& env) {
  if (!env) return "None";
  base::Json j = base::Json::object();
  for (const auto& [k, v] : *env) j[k] = v;
  return base::py_repr(j);
}

std::string secret_env_repr(const std::optional<SecretEnvMap>& secret_env) {
  if (!secret_env) return "None";
  std::string text = "{";
  bool first = true;
  for (const auto& [k, v] : *secret_env) {
    if (!first) text += ", ";
    first = false;
    text += base::py_repr(k) + ": " + v.repr();
  }
  return text + "}";
}

void read_env_fields(rf::Reader& r, std::optional<EnvMap>& env, std::optional<SecretEnvMap>& secret_env) {
  env = r.with_default("env", [](const base::Json& v) { return _validate_env_mapping(v); }, std::move(env));
  secret_env = r.with_default(
      "secret_env", [](const base::Json& v) { return _validate_secret_env_mapping(v); }, std::move(secret_env));
}

base::Json env_json(const EnvMap& env) {
  base::Json j = base::Json::object();
  for (const auto& [k, v] : env) j[k] = v;
  return j;
}

}  // namespace filesystem_detail

using filesystem_detail::env_json;
using filesystem_detail::env_repr;
using filesystem_detail::secret_env_repr;

// ---- records ------------------------------------------------------------

base::Json FilesystemConfig::model_dump(const ModelDumpOptions&) const {
  return base::Json{{"backend", "in_memory"}};
}

InMemoryConfig InMemoryConfig::from_json(const base::Json& data) {
  rf::Reader r(data, "InMemoryConfig", rf::Reader::Source::mapping);
  r.literal("backend", kBackend);
  r.finish();
  return InMemoryConfig();
}

base::Json InMemoryConfig::model_dump(const ModelDumpOptions&) const {
  return base::Json{{"backend", "in_memory"}};
}

std::string LocalDiskConfig::validate_base_directory(std::string_view value) {
  // The path the text names: an empty text names the current directory.
  std::string path = base::fs::normal_path_text(value);
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::path(path), ec)) {
    logger().warning(
        "base_directory does not exist: %s. This is expected for remote deployment and will be ignored.",
        std::string(value));
  }
  return path;
}

LocalDiskConfig::LocalDiskConfig(LocalDiskFields fields) {
  base::FieldErrors errors("LocalDiskConfig");
  errors.check("base_directory", [&] { base_directory = validate_base_directory(fields.base_directory); });
  allow_execute = fields.allow_execute;
  env = std::move(fields.env);
  errors.check("secret_env", [&] { secret_env = _validate_secret_env_mapping(fields.secret_env); });
  errors.raise_if_any();
}

LocalDiskConfig LocalDiskConfig::from_json(const base::Json& data) {
  rf::Reader r(data, "LocalDiskConfig", rf::Reader::Source::mapping);
  LocalDiskConfig config;
  r.literal("backend", kBackend);
  auto directory = r.required("base_directory",
                              [](const base::Json& v) { return validate_base_directory(rf::as_text(v)); });
  if (directory) config.base_directory = std::move(*directory);
  config.allow_execute = r.with_default("allow_execute", rf::as_flag, config.allow_execute);
  filesystem_detail::read_env_fields(r, config.env, config.secret_env);
  r.finish();
  return config;
}

base::Json LocalDiskConfig::model_dump(const ModelDumpOptions& options) const {
  base::Json out{{"backend", "local_disk"}};
  if (allow_execute) out["allow_execute"] = true;
  if (env) out["env"] = env_json(*env);
  if (secret_env) out["secret_env"] = _serialize_secret_env(secret_env, options.redact_secrets);
  return out;
}

std::string LocalDiskConfig::repr() const {
  return "LocalDiskConfig(backend='local_disk', base_directory=" + base::py_repr(base_directory) +
         ", allow_execute=" + std::string(base::py_bool(allow_execute)) + ", env=" + env_repr(env) +
         ", secret_env=" + secret_env_repr(secret_env) + ")";
}

}  // namespace rovid_uve
