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

  std::string_view backend() const override { return kBackend; }
  // {"backend": "local_disk"} then, each only when set: "allow_execute": true,
  // "env", "secret_env". The base directory never leaves the machine.
  base::Json model_dump(const ModelDumpOptions& options = {}) const override;
  std::string repr() const override;
  std::unique_ptr<FilesystemConfig> clone() const override { return std::make_unique<LocalDiskConfig>(*this); }

 private:
  LocalDiskConfig() = default;
  // Logs a warning when the directory does not exist (accepted all the
  // same) and returns the path's normal form.
  static std::string validate_base_directory(std::string_view value);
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

  // The back-end entry of the agent configuration (raw API key included),
  // or none without a provider. Reads the environment at each call. The
  // agent definition stores it and rebuilds the setting from it.
  std::optional<base::Json> backend_config() const;
  // Rebuilds the public setting from stored transport data, validating it.
  static SandboxConfig from_backend_config(const base::Json& filesystem_config, const base::Json& backend_config);

  std::string_view backend() const override { return kBackend; }
  // "backend", "base_dir", "allow_execute", then "env" and "secret_env" when set.
  base::Json model_dump(const ModelDumpOptions& options = {}) const override;
  std::string repr() const override;
  std::unique_ptr<FilesystemConfig> clone() const override { return std::make_unique<SandboxConfig>(*this); }

 private:
  struct Unchecked {};
  explicit SandboxConfig(Unchecked) {}

  // Turns a provider text or mapping into a provider record; throws
  // base::ValueError (or the provider's RecordValidationError).
  static std::optional<SandboxProvider> normalize_provider(const SandboxProviderInput& value);
  // None, or a non-empty absolute POSIX path without "..", normalised.
  static std::optional<std::string> validate_base_dir(const std::optional<std::string>& value);
  static std::int64_t validate_timeout_seconds(std::int64_t value);
};

}  // namespace rovid_uve
