// The sandbox back-end settings and their provider records.
#include "base/ascii.hpp"
#include "base/env.hpp"
#include "base/errors.hpp"
#include "base/fs.hpp"
#include "base/pyrepr.hpp"
#include "base/record.hpp"
#include "rovid_uve/models/_fields.hpp"
#include "rovid_uve/models/filesystem.hpp"
#include "rovid_uve/models/detail/filesystem_internal.hpp"
#include "rovid_uve/utils/pytext.hpp"

namespace rovid_uve {
namespace rf = record_fields;

namespace {

using base::ascii::upper;

bool is_known_provider(std::string_view type) {
  for (const auto& [known, required] : SANDBOX_PROVIDER_REQUIRED_CONFIG_FIELDS()) {
    if (known == type) return true;
  }
  return false;
}

std::string known_providers_text() {
  std::string text;
  for (const auto& [known, required] : SANDBOX_PROVIDER_REQUIRED_CONFIG_FIELDS()) {
    if (!text.empty()) text += ", ";
    text += known;
  }
  return text;
}

}  // namespace

const std::vector<std::pair<std::string, std::set<std::string>>>& SANDBOX_PROVIDER_REQUIRED_CONFIG_FIELDS() {
  static const std::vector<std::pair<std::string, std::set<std::string>>> fields = {
      {"e2b", {}},
      {"opensandbox", {"domain"}},
  };
  return fields;
}

// ---- provider records -----------------------------------------------------

SandboxProviderBase::SandboxProviderBase(const SandboxProviderFields& fields) {
  if (fields.api_key.is_set()) fields_set_.insert("api_key");
  if (fields.domain.is_set()) fields_set_.insert("domain");
  if (fields.template_.is_set()) fields_set_.insert("template");
  api_key_ = fields.api_key.to_optional();
  domain_ = fields.domain.to_optional();
  template_value_ = fields.template_.to_optional();
}

std::optional<std::string> SandboxProviderBase::api_key_value() const {
  if (!api_key_) return std::nullopt;
  return api_key_->get_secret_value();
}

void SandboxProviderBase::parse(const base::Json& data, std::string_view type, const std::string& title) {
  rf::Reader r(data, title, rf::Reader::Source::mapping);
  if (auto api_key = r.optional("api_key", rf::as_text)) api_key_ = base::SecretStr(std::move(*api_key));
  domain_ = r.optional("domain", rf::as_text);
  template_value_ = r.optional("template", rf::as_text);
  r.literal("type", type);
  r.forbid_extra();
  r.finish();
  fields_set_.insert(r.fields_set().begin(), r.fields_set().end());
}

std::string SandboxProviderBase::repr_fields() const {
  return "domain=" + (domain_ ? base::py_repr(*domain_) : std::string("None")) +
         ", template=" + (template_value_ ? base::py_repr(*template_value_) : std::string("None"));
}

bool SandboxProviderBase::same_as(const SandboxProviderBase& other) const {
  return api_key_ == other.api_key_ && domain_ == other.domain_ && template_value_ == other.template_value_;
}

E2BProvider E2BProvider::from_json(const base::Json& data) {
  E2BProvider provider;
  provider.parse(data, kType, "E2BProvider");
  return provider;
}

OpenSandboxProvider OpenSandboxProvider::from_json(const base::Json& data) {
  OpenSandboxProvider provider;
  provider.parse(data, kType, "OpenSandboxProvider");
  return provider;
}

const SandboxProviderBase& provider_settings(const SandboxProvider& provider) {
  return std::visit([](const auto& p) -> const SandboxProviderBase& { return p; }, provider);
}

std::string_view provider_type(const SandboxProvider& provider) {
  return std::visit([](const auto& p) { return p.type(); }, provider);
}

std::string provider_repr(const SandboxProvider& provider) {
  return std::visit([](const auto& p) { return p.repr(); }, provider);
}

// ---- helpers ---------------------------------------------------------------

std::string _first_env_value(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const auto value = base::env::get(name.c_str());
    if (!value) continue;
    std::string stripped = pytext::strip(*value);
    if (!stripped.empty()) return stripped;
  }
  return "";
}

std::optional<std::string> _resolve_sandbox_template(std::string_view provider_name,
                                                     const std::optional<std::string>& explicit_template,
                                                     bool explicit_template_set) {
  std::string trimmed = explicit_template ? pytext::strip(*explicit_template) : std::string();
  if (!trimmed.empty()) return trimmed;
  if (explicit_template_set && !explicit_template) return std::nullopt;
  std::vector<std::string> names;
  if (provider_name == "e2b") {
    names.assign(E2B_TEMPLATE_ENV_NAMES.begin(), E2B_TEMPLATE_ENV_NAMES.end());
  } else {
    names.push_back(upper(provider_name) + "_TEMPLATE");
  }
  if (auto value = _first_env_value(names); !value.empty()) return value;
  if (provider_name == "e2b") return std::string(DEFAULT_E2B_TEMPLATE);
  return std::nullopt;
}

std::optional<base::Json> _extract_sandbox_provider_input(const base::Json& backend_config) {
  if (!backend_config.is_object()) return std::nullopt;
  auto type = backend_config.find("type");
  if (type == backend_config.end() || !type->is_string() || *type != "sandbox") return std::nullopt;
  auto provider = backend_config.find("provider");
  if (provider == backend_config.end() || !provider->is_string() ||
      !is_known_provider(provider->get_ref<const std::string&>())) {
    return std::nullopt;
  }
  base::Json result{{"type", *provider}};
  if (auto config = backend_config.find("config"); config != backend_config.end() && config->is_object()) {
    if (auto domain = config->find("domain"); domain != config->end() && domain->is_string()) {
      result["domain"] = *domain;
    }
  }
  if (auto tmpl = backend_config.find("template");
      tmpl != backend_config.end() && (tmpl->is_string() || tmpl->is_null())) {
    result["template"] = *tmpl;
  }
  return result;
}

// ---- SandboxConfig -----------------------------------------------------------

std::optional<SandboxProvider> SandboxConfig::normalize_provider(const SandboxProviderInput& input) {
  if (const auto* record = std::get_if<SandboxProvider>(&input.value())) return *record;
  const base::Json& value = std::get<base::Json>(input.value());
  if (value.is_null()) return std::nullopt;
  std::string path;
  base::Json type;
  base::Json mapping;
  if (value.is_string()) {
    path = "provider";
    type = value;
    mapping = base::Json{{"type", value}};
  } else if (value.is_object()) {
    path = "provider.type";
    auto it = value.find("type");
    if (it == value.end() || it->is_null()) throw base::ValueError("provider.type is required");
    type = *it;
    mapping = value;
  } else {
    throw base::ValueError("provider must be a provider object, string, or mapping");
  }
  if (type.is_string()) {
    const auto& text = type.get_ref<const std::string&>();
    if (text == E2BProvider::kType) return SandboxProvider(E2BProvider::from_json(mapping));
    if (text == OpenSandboxProvider::kType) return SandboxProvider(OpenSandboxProvider::from_json(mapping));
  }
  throw base::ValueError(path + " must be one of: " + known_providers_text());
}

std::optional<std::string> SandboxConfig::validate_base_dir(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string path = base::fs::normal_path_text(*value);
  const std::string normalized = pytext::strip(path);
  if (normalized.empty() || normalized.front() != '/' || normalized == "/") {
    throw base::ValueError("base_dir must be a non-empty absolute POSIX path");
  }
  std::size_t pos = 0;
  while (pos <= normalized.size()) {
    std::size_t end = normalized.find('/', pos);
    if (end == std::string::npos) end = normalized.size();
    if (normalized.compare(pos, end - pos, "..") == 0) {
      throw base::ValueError("base_dir must not contain parent directory traversal (..)");
    }
    pos = end + 1;
  }
  return normalized;
}

std::int64_t SandboxConfig::validate_timeout_seconds(std::int64_t value) {
  if (value <= 0) throw base::ValueError("timeout_seconds must be a positive integer");
  return value;
}

SandboxConfig::SandboxConfig(SandboxFields fields) {
  base::FieldErrors errors("SandboxConfig");
  errors.check("provider", [&] { provider = normalize_provider(fields.provider); });
  errors.check("base_dir", [&] { base_dir = validate_base_dir(fields.base_dir); });
  errors.check("timeout_seconds", [&] { timeout_seconds = validate_timeout_seconds(fields.timeout_seconds); });
  allow_execute = fields.allow_execute;
  env = std::move(fields.env);
  errors.check("secret_env", [&] { secret_env = _validate_secret_env_mapping(fields.secret_env); });
  errors.raise_if_any();
}

SandboxConfig SandboxConfig::from_json(const base::Json& data) {
  rf::Reader r(data, "SandboxConfig", rf::Reader::Source::mapping);
  SandboxConfig config{Unchecked{}};
  r.literal("backend", kBackend);
  config.provider = r.with_default(
      "provider", [](const base::Json& v) { return normalize_provider(SandboxProviderInput(v)); },
      std::move(config.provider));
  config.base_dir = r.with_default(
      "base_dir",
      [](const base::Json& v) {
        return validate_base_dir(v.is_null() ? std::nullopt : std::optional<std::string>(rf::as_text(v)));
      },
      std::move(config.base_dir));
  config.timeout_seconds = r.with_default("timeout_seconds", [](const base::Json& v) {
    const bool fits = !v.is_number_unsigned() || v.get<std::uint64_t>() <= INT64_MAX;
    if (!rf::is_strict_int(v) || !fits) rf::invalid("int_type", std::string(rf::kIntType));
    return validate_timeout_seconds(v.get<std::int64_t>());
  }, config.timeout_seconds);
  config.allow_execute = r.with_default("allow_execute", [](const base::Json& v) {
    if (!v.is_boolean()) rf::invalid("bool_type", std::string(rf::kBoolType));
    return v.get<bool>();
  }, config.allow_execute);
  filesystem_detail::read_env_fields(r, config.env, config.secret_env);
  r.finish();
  return config;
}

std::optional<base::Json> SandboxConfig::backend_config() const {
  if (!provider) return std::nullopt;
  const auto& settings = provider_settings(*provider);
  const std::string type(provider_type(*provider));
  const std::string prefix = upper(type);
  std::optional<std::string> api_key = settings.api_key_value();
  if (!base::pytext::non_empty(api_key)) api_key = base::env::get((prefix + "_API_KEY").c_str());
  std::optional<std::string> domain = settings.domain();
  if (!base::pytext::non_empty(domain)) domain = base::env::get((prefix + "_DOMAIN").c_str());
  const bool template_is_explicit = settings.model_fields_set().count("template") > 0;
  const auto tmpl = _resolve_sandbox_template(type, settings.template_(), template_is_explicit);

  base::Json provider_config = base::Json::object();
  if (base::pytext::non_empty(domain)) provider_config["domain"] = *domain;
  if (base::pytext::non_empty(api_key)) provider_config["api_key"] = *api_key;
  base::Json entry{{"type", "sandbox"}, {"provider", type}, {"config", std::move(provider_config)}};
  if (base::pytext::non_empty(tmpl) || template_is_explicit) entry["template"] = base::json_or_null(tmpl);
  return entry;
}

SandboxConfig SandboxConfig::from_backend_config(const base::Json& filesystem_config,
                                                  const base::Json& backend_config) {
  auto entry = [&](const char* key, base::Json fallback) {
    if (filesystem_config.is_object() && filesystem_config.contains(key)) return filesystem_config[key];
    return fallback;
  };
  base::Json data = base::Json::object();
  auto provider_input = _extract_sandbox_provider_input(backend_config);
  data["provider"] = provider_input ? *provider_input : base::Json(nullptr);
  data["base_dir"] = entry("base_dir", "/home/user");
  data["allow_execute"] = entry("allow_execute", true);
  data["env"] = entry("env", nullptr);
  return from_json(data);
}

base::Json SandboxConfig::model_dump(const ModelDumpOptions& options) const {
  base::Json out{{"backend", "sandbox"}};
  out["base_dir"] = base::json_or_null(base_dir);
  out["allow_execute"] = allow_execute;
  if (env) out["env"] = filesystem_detail::env_json(*env);
  if (secret_env) out["secret_env"] = _serialize_secret_env(secret_env, options.redact_secrets);
  return out;
}

std::string SandboxConfig::repr() const {
  return "SandboxConfig(backend='sandbox', provider=" + (provider ? provider_repr(*provider) : std::string("None")) +
         ", base_dir=" + (base_dir ? base::py_repr(*base_dir) : std::string("None")) +
         ", timeout_seconds=" + std::to_string(timeout_seconds) +
         ", allow_execute=" + std::string(base::py_bool(allow_execute)) +
         ", env=" + filesystem_detail::env_repr(env) +
         ", secret_env=" + filesystem_detail::secret_env_repr(secret_env) + ")";
}

}  // namespace rovid_uve
