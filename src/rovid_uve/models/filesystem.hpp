// File back-end settings of an agent: in memory, local disk, or a sandbox of
// an outside provider (E2B, OpenSandbox).
//
// Each record converts itself with model_dump() into the filesystem block of
// the agent configuration sent to the platform. Secret environment values
// are write-only: every view masks them as "**********"; only model_dump with
// redact_secrets = false (the payload sent to the platform) carries the raw
// text. Validation reports of these records never repeat the input.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/secret.hpp"
#include "base/tristate.hpp"

namespace base {
class FieldErrors;
}

namespace rovid_uve {

// Environment mappings keep the order in which they were given.
using EnvMap = nlohmann::ordered_map<std::string, std::string>;
using SecretEnvMap = nlohmann::ordered_map<std::string, base::SecretStr>;

inline constexpr std::string_view ENV_VALIDATION_ERROR = "env must be a mapping of string keys to string values";
inline constexpr std::string_view SECRET_ENV_VALIDATION_ERROR =
    "secret_env must be a mapping of non-empty string keys to non-empty string values";

// model_dump's options. Only redact_secrets matters (and only for the records
// that hold secrets); the others are accepted and change nothing.
struct ModelDumpOptions {
  bool redact_secrets = true;
  std::optional<std::vector<std::string>> include;
  std::optional<std::vector<std::string>> exclude;
  bool exclude_none = false;
  bool by_alias = false;
  std::string mode = "python";
};

// ---- environment rules -------------------------------------------------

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

// ---- back-end records -----------------------------------------------------

// Base of every back-end record; serialises as the in-memory back-end.
class FilesystemConfig {
 public:
  FilesystemConfig() = default;
  virtual ~FilesystemConfig() = default;

  virtual std::string_view backend() const { return "in_memory"; }
  // A new mapping; {"backend": "in_memory"} here.
  virtual base::Json model_dump(const ModelDumpOptions& options = {}) const;
  virtual std::string repr() const { return "FilesystemConfig()"; }
  virtual std::unique_ptr<FilesystemConfig> clone() const { return std::make_unique<FilesystemConfig>(*this); }

  FilesystemConfig(const FilesystemConfig&) = default;
  FilesystemConfig& operator=(const FilesystemConfig&) = default;
};

class InMemoryConfig : public FilesystemConfig {
 public:
  static constexpr std::string_view kBackend = "in_memory";
  InMemoryConfig() = default;
  InMemoryConfig(const InMemoryConfig&) = default;
  InMemoryConfig& operator=(const InMemoryConfig&) = default;
  // Keys other than "backend" are dropped; "backend" must be "in_memory".
  static InMemoryConfig from_json(const base::Json& data);

  std::string_view backend() const override { return kBackend; }
  base::Json model_dump(const ModelDumpOptions& options = {}) const override;
  std::string repr() const override { return "InMemoryConfig(backend='in_memory')"; }
  std::unique_ptr<FilesystemConfig> clone() const override { return std::make_unique<InMemoryConfig>(*this); }
};

struct LocalDiskFields {
  std::string base_directory;
  bool allow_execute = false;
  std::optional<EnvMap> env;
  std::optional<SecretEnvMap> secret_env;
};

class LocalDiskConfig : public FilesystemConfig {
 public:
  static constexpr std::string_view kBackend = "local_disk";
  explicit LocalDiskConfig(LocalDiskFields fields);
  LocalDiskConfig(const LocalDiskConfig&) = default;
  LocalDiskConfig& operator=(const LocalDiskConfig&) = default;
  // From a mapping of the named fields (unknown keys dropped); every failing
  // field is reported, without the input.
  static LocalDiskConfig from_json(const base::Json& data);

  std::string base_directory;  // stored in its normal form
  bool allow_execute = false;
  std::optional<EnvMap> env;
  std::optional<SecretEnvMap> secret_env;

  // Logs a warning when the directory does not exist (accepted all the
  // same) and returns the path's normal form.
  static std::string _validate_base_directory(std::string_view value);

  std::string_view backend() const override { return kBackend; }
  // {"backend": "local_disk"} then, each only when set: "allow_execute": true,
  // "env", "secret_env". The base directory never leaves the machine.
  base::Json model_dump(const ModelDumpOptions& options = {}) const override;
  std::string repr() const override;
  std::unique_ptr<FilesystemConfig> clone() const override { return std::make_unique<LocalDiskConfig>(*this); }

 private:
  LocalDiskConfig() = default;
};

// ---- sandbox providers ----------------------------------------------------

// Known provider types, in order, with the provider `config` keys each
// requires.
const std::vector<std::pair<std::string, std::set<std::string>>>& SANDBOX_PROVIDER_REQUIRED_CONFIG_FIELDS();
inline constexpr std::string_view DEFAULT_E2B_TEMPLATE = "code-interpreter-v1";
inline constexpr std::array<std::string_view, 2> E2B_TEMPLATE_ENV_NAMES = {"E2B_SANDBOX_TEMPLATE", "E2B_TEMPLATE"};

// The named fields of a provider; unset = not given, null = given as none.
struct SandboxProviderFields {
  base::Tristate<base::SecretStr> api_key;
  base::Tristate<std::string> domain;
  base::Tristate<std::string> template_;
};

// Shared provider connection settings for sandbox runtimes. Immutable once
// built; the API key never appears in any text form.
class SandboxProviderBase {
 public:
  const std::optional<base::SecretStr>& api_key() const noexcept { return api_key_; }
  const std::optional<std::string>& domain() const noexcept { return domain_; }
  const std::optional<std::string>& template_() const noexcept { return template_value_; }
  // The raw API key for controlled runtime/transport adapters.
  std::optional<std::string> api_key_value() const;
  // The fields given explicitly at construction ("type" included when given).
  const std::set<std::string>& model_fields_set() const noexcept { return fields_set_; }

 protected:
  SandboxProviderBase() = default;
  explicit SandboxProviderBase(const SandboxProviderFields& fields);
  // Parses a provider mapping: unknown keys rejected, "type" must be `type`.
  void parse(const base::Json& data, std::string_view type, const std::string& title);
  std::string repr_fields() const;
  bool same_as(const SandboxProviderBase& other) const;

 private:
  std::optional<base::SecretStr> api_key_;
  std::optional<std::string> domain_;
  std::optional<std::string> template_value_;
  std::set<std::string> fields_set_;
};

class E2BProvider : public SandboxProviderBase {
 public:
  static constexpr std::string_view kType = "e2b";
  E2BProvider() = default;
  explicit E2BProvider(const SandboxProviderFields& fields) : SandboxProviderBase(fields) {}
  static E2BProvider from_json(const base::Json& data);
  std::string_view type() const noexcept { return kType; }
  std::string repr() const { return "E2BProvider(" + repr_fields() + ", type='e2b')"; }
  friend bool operator==(const E2BProvider& a, const E2BProvider& b) { return a.same_as(b); }
};

class OpenSandboxProvider : public SandboxProviderBase {
 public:
  static constexpr std::string_view kType = "opensandbox";
  OpenSandboxProvider() = default;
  explicit OpenSandboxProvider(const SandboxProviderFields& fields) : SandboxProviderBase(fields) {}
  static OpenSandboxProvider from_json(const base::Json& data);
  std::string_view type() const noexcept { return kType; }
  std::string repr() const { return "OpenSandboxProvider(" + repr_fields() + ", type='opensandbox')"; }
  friend bool operator==(const OpenSandboxProvider& a, const OpenSandboxProvider& b) { return a.same_as(b); }
};

// Either provider record, chosen by its type.
using SandboxProvider = std::variant<E2BProvider, OpenSandboxProvider>;
const SandboxProviderBase& provider_settings(const SandboxProvider& provider);
std::string_view provider_type(const SandboxProvider& provider);
std::string provider_repr(const SandboxProvider& provider);

// What may be given as a sandbox's provider: nothing, a provider record, a
// type text, a mapping with "type", or (refused) any other value.
class SandboxProviderInput {
 public:
  SandboxProviderInput() : value_(base::Json(nullptr)) {}
  SandboxProviderInput(std::nullptr_t) : SandboxProviderInput() {}
  SandboxProviderInput(E2BProvider provider) : value_(SandboxProvider(std::move(provider))) {}
  SandboxProviderInput(OpenSandboxProvider provider) : value_(SandboxProvider(std::move(provider))) {}
  SandboxProviderInput(SandboxProvider provider) : value_(std::move(provider)) {}
  SandboxProviderInput(const char* type) : value_(base::Json(type)) {}
  SandboxProviderInput(std::string type) : value_(base::Json(std::move(type))) {}
  SandboxProviderInput(base::Json value) : value_(std::move(value)) {}

  const std::variant<SandboxProvider, base::Json>& value() const noexcept { return value_; }

 private:
  std::variant<SandboxProvider, base::Json> value_;
};

// ---- sandbox settings -----------------------------------------------------

struct SandboxFields {
  SandboxProviderInput provider;
  std::optional<std::string> base_dir = "/home/user";
  std::int64_t timeout_seconds = 300;
  bool allow_execute = true;
  std::optional<EnvMap> env;
  std::optional<SecretEnvMap> secret_env;
};

// Filesystem configuration for the sandbox backend.
class SandboxConfig : public FilesystemConfig {
 public:
  static constexpr std::string_view kBackend = "sandbox";
  SandboxConfig() : SandboxConfig(SandboxFields{}) {}
  explicit SandboxConfig(SandboxFields fields);
  SandboxConfig(const SandboxConfig&) = default;
  SandboxConfig& operator=(const SandboxConfig&) = default;
  // From a mapping of the named fields (unknown keys dropped); strict types.
  static SandboxConfig from_json(const base::Json& data);

  std::optional<SandboxProvider> provider;
  std::optional<std::string> base_dir = "/home/user";
  std::int64_t timeout_seconds = 300;  // local runs only; never serialised
  bool allow_execute = true;
  std::optional<EnvMap> env;
  std::optional<SecretEnvMap> secret_env;

  // Turns a provider text or mapping into a provider record; throws
  // base::ValueError (or the provider's RecordValidationError).
  static std::optional<SandboxProvider> _normalize_provider(const SandboxProviderInput& value);
  // None, or a non-empty absolute POSIX path without "..", normalised.
  static std::optional<std::string> _validate_base_dir(const std::optional<std::string>& value);
  static std::int64_t _validate_timeout_seconds(std::int64_t value);

  // The back-end entry of the agent configuration (raw API key included),
  // or none without a provider. Reads the environment at each call.
  std::optional<base::Json> _backend_config() const;
  // Rebuilds the public setting from stored transport data, validating it.
  static SandboxConfig _from_backend_config(const base::Json& filesystem_config, const base::Json& backend_config);

  std::string_view backend() const override { return kBackend; }
  // "backend", "base_dir", "allow_execute", then "env" and "secret_env" when set.
  base::Json model_dump(const ModelDumpOptions& options = {}) const override;
  std::string repr() const override;
  std::unique_ptr<FilesystemConfig> clone() const override { return std::make_unique<SandboxConfig>(*this); }

 private:
  struct Unchecked {};
  explicit SandboxConfig(Unchecked) {}
};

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

namespace filesystem_detail {
// Text forms shared by the records: None, or the mapping with each secret
// shown as SecretStr('**********').
std::string env_repr(const std::optional<EnvMap>& env);
std::string secret_env_repr(const std::optional<SecretEnvMap>& secret_env);
base::Json env_json(const EnvMap& env);
// Reads the "env" and "secret_env" keys of a record's mapping, when given,
// through their rules; a failure is recorded under the key.
void read_env_fields(base::FieldErrors& errors, const base::Json& data, std::optional<EnvMap>& env,
                     std::optional<SecretEnvMap>& secret_env);
}  // namespace filesystem_detail

}  // namespace rovid_uve
