// Sandbox back-end settings: providers, validation, templates, the
// back-end entry both ways, with the environment set and unset.
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "base/record.hpp"
#include "rovid_uve/models/filesystem.hpp"
#include "rovid_uve/models/detail/filesystem_internal.hpp"
#include "support/golden.hpp"

namespace {

using base::Json;
using rovid_uve::SandboxConfig;
using rovid_uve::SandboxFields;

using EnvValues = std::vector<std::pair<const char*, std::string>>;

// Every sandbox variable unset, then the given ones set, for one test.
class SandboxEnv {
 public:
  explicit SandboxEnv(EnvValues values = {}) {
    for (const char* name : {"E2B_SANDBOX_TEMPLATE", "E2B_TEMPLATE", "OPENSANDBOX_TEMPLATE", "E2B_API_KEY",
                             "E2B_DOMAIN", "OPENSANDBOX_API_KEY", "OPENSANDBOX_DOMAIN"}) {
      std::optional<std::string> value;
      for (const auto& [n, v] : values) {
        if (std::string_view(n) == name) value = v;
      }
      vars_.push_back(std::make_unique<base::env::ScopedVar>(name, value));
    }
  }

 private:
  std::vector<std::unique_ptr<base::env::ScopedVar>> vars_;
};

std::string entry_text(const SandboxConfig& config) {
  auto entry = config.backend_config();
  return entry ? base::dumps(*entry) : "None";
}

std::vector<std::string> messages_of(const base::RecordValidationError& e) {
  std::vector<std::string> out;
  for (const auto& fe : e.errors()) out.push_back(fe.loc + ": " + fe.message);
  return out;
}

TEST(Sandbox, Defaults) {
  SandboxEnv env;
  SandboxConfig config;
  EXPECT_EQ(config.backend(), "sandbox");
  EXPECT_FALSE(config.provider);
  EXPECT_EQ(config.base_dir, "/home/user");
  EXPECT_EQ(config.timeout_seconds, 300);
  EXPECT_TRUE(config.allow_execute);
  EXPECT_FALSE(config.env);
  EXPECT_FALSE(config.secret_env);
  EXPECT_EQ(entry_text(config), "None");
  EXPECT_EQ(base::dumps(config.model_dump()), R"({"backend": "sandbox", "base_dir": "/home/user", "allow_execute": true})");
  EXPECT_EQ(base::dumps(SandboxConfig::from_json(Json::object()).model_dump()), base::dumps(config.model_dump()));
}

TEST(Sandbox, BackendEntries) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> env;
    rovid_uve::SandboxProviderInput provider;
    std::string entry;
  };
  const Case cases[] = {
      {"e2b, no variables", {}, "e2b",
       R"({"type": "sandbox", "provider": "e2b", "config": {}, "template": "code-interpreter-v1"})"},
      {"opensandbox, no variables", {}, "opensandbox", R"({"type": "sandbox", "provider": "opensandbox", "config": {}})"},
      {"e2b template from the second variable",
       {{"E2B_SANDBOX_TEMPLATE", " \u00a0 "}, {"E2B_TEMPLATE", "  t1 "}, {"OPENSANDBOX_TEMPLATE", "os"}}, "e2b",
       R"({"type": "sandbox", "provider": "e2b", "config": {}, "template": "t1"})"},
      {"e2b variables never serve opensandbox",
       {{"E2B_SANDBOX_TEMPLATE", "e"}, {"E2B_API_KEY", "ek"}, {"E2B_DOMAIN", "ed"}}, "opensandbox",
       R"({"type": "sandbox", "provider": "opensandbox", "config": {}})"},
      {"explicit template trimmed", {{"E2B_TEMPLATE", "env"}}, Json{{"type", "e2b"}, {"template", "  mine "}},
       R"({"type": "sandbox", "provider": "e2b", "config": {}, "template": "mine"})"},
      {"blank explicit template falls through", {{"E2B_TEMPLATE", "env"}}, Json{{"type", "e2b"}, {"template", "  "}},
       R"({"type": "sandbox", "provider": "e2b", "config": {}, "template": "env"})"},
      {"blank explicit template, no fallback", {}, Json{{"type", "opensandbox"}, {"template", " "}},
       R"({"type": "sandbox", "provider": "opensandbox", "config": {}, "template": null})"},
      {"explicit none blocks the fallbacks", {{"E2B_TEMPLATE", "env"}}, Json{{"type", "e2b"}, {"template", nullptr}},
       R"({"type": "sandbox", "provider": "e2b", "config": {}, "template": null})"},
      {"own key and domain win", {{"E2B_API_KEY", "env-key"}, {"E2B_DOMAIN", "env.dom"}},
       Json{{"type", "e2b"}, {"api_key", "own-key"}, {"domain", "own.dom"}},
       R"({"type": "sandbox", "provider": "e2b", "config": {"domain": "own.dom", "api_key": "own-key"}, "template": "code-interpreter-v1"})"},
      {"empty own values fall back", {{"E2B_API_KEY", " "}, {"E2B_DOMAIN", "env.dom"}},
       Json{{"type", "e2b"}, {"api_key", ""}, {"domain", ""}},
       R"({"type": "sandbox", "provider": "e2b", "config": {"domain": "env.dom", "api_key": " "}, "template": "code-interpreter-v1"})"},
      {"empty variables are left out", {{"OPENSANDBOX_API_KEY", ""}, {"OPENSANDBOX_DOMAIN", ""}}, "opensandbox",
       R"({"type": "sandbox", "provider": "opensandbox", "config": {}})"},
  };
  for (const auto& c : cases) {
    SandboxEnv env(c.env);
    EXPECT_EQ(entry_text(SandboxConfig(SandboxFields{.provider = c.provider})), c.entry) << c.what;
  }
}

TEST(Sandbox, EnvironmentIsReadAtEachCall) {
  SandboxEnv env;
  SandboxConfig config(SandboxFields{.provider = "opensandbox"});
  EXPECT_EQ(entry_text(config), R"({"type": "sandbox", "provider": "opensandbox", "config": {}})");
  base::env::ScopedVar domain("OPENSANDBOX_DOMAIN", "os.example.com");
  base::env::ScopedVar key("OPENSANDBOX_API_KEY", " osk ");
  base::env::ScopedVar tmpl("OPENSANDBOX_TEMPLATE", " os-tmpl ");
  zid_test::expect_golden_json("models/sandbox_backend_opensandbox_env.json", *config.backend_config());
}

TEST(Sandbox, PayloadGoldens) {
  SandboxEnv env(EnvValues{{"E2B_API_KEY", "from-env"}});
  rovid_uve::SecretEnvMap secrets;
  secrets.emplace("DB_PASSWORD", base::SecretStr("pw"));
  SandboxConfig config(SandboxFields{
      .provider = rovid_uve::E2BProvider(rovid_uve::SandboxProviderFields{
          .api_key = base::SecretStr("e2b-key"), .domain = "e2b.example.com", .template_ = " tmpl-1 "}),
      .base_dir = "/workspace/",
      .allow_execute = false,
      .env = rovid_uve::EnvMap{{"MODE", "prod"}},
      .secret_env = secrets,
  });
  zid_test::expect_golden_json("models/sandbox_payload_raw.json", config.model_dump({.redact_secrets = false}));
  zid_test::expect_golden_json("models/sandbox_backend_e2b.json", *config.backend_config());
  EXPECT_EQ(base::dumps(config.model_dump()["secret_env"]), R"({"DB_PASSWORD": "**********"})");
  EXPECT_EQ(base::dumps(SandboxConfig(SandboxFields{.secret_env = rovid_uve::SecretEnvMap{}}).model_dump()),
            R"({"backend": "sandbox", "base_dir": "/home/user", "allow_execute": true, "secret_env": {}})");
  // No text form shows a secret.
  const std::string text = config.repr();
  EXPECT_EQ(text.find("e2b-key"), std::string::npos);
  EXPECT_EQ(text.find("pw'"), std::string::npos);
  EXPECT_EQ(text,
            "SandboxConfig(backend='sandbox', provider=E2BProvider(domain='e2b.example.com', template=' tmpl-1 ', "
            "type='e2b'), base_dir='/workspace', timeout_seconds=300, allow_execute=False, env={'MODE': 'prod'}, "
            "secret_env={'DB_PASSWORD': SecretStr('**********')})");
  const auto& provider = std::get<rovid_uve::E2BProvider>(*config.provider);
  EXPECT_EQ(provider.api_key_value(), "e2b-key");
  EXPECT_EQ(provider.api_key()->str(), "**********");
  static_assert(!std::is_assignable_v<decltype(provider.domain()), std::string>);
}

TEST(Sandbox, ProviderInputs) {
  SandboxEnv env;
  const std::string known = " must be one of: e2b, opensandbox";
  struct Case {
    const char* what;
    rovid_uve::SandboxProviderInput input;
    std::string outcome;  // provider repr, or the error lines joined
  };
  const Case cases[] = {
      {"none", nullptr, "None"},
      {"text", "opensandbox", "OpenSandboxProvider(domain=None, template=None, type='opensandbox')"},
      {"record", rovid_uve::E2BProvider(), "E2BProvider(domain=None, template=None, type='e2b')"},
      {"mapping", Json{{"type", "e2b"}, {"domain", "d"}}, "E2BProvider(domain='d', template=None, type='e2b')"},
      {"upper-case text", "E2B", "provider: Value error, provider" + known},
      {"mapping without type", Json{{"domain", "d"}}, "provider: Value error, provider.type is required"},
      {"mapping with null type", Json{{"type", nullptr}}, "provider: Value error, provider.type is required"},
      {"unknown type", Json{{"type", "docker"}}, "provider: Value error, provider.type" + known},
      {"numeric type", Json{{"type", 5}}, "provider: Value error, provider.type" + known},
      {"number", Json(5), "provider: Value error, provider must be a provider object, string, or mapping"},
      {"unknown key", Json{{"type", "e2b"}, {"region", "eu"}}, "provider.region: Extra inputs are not permitted"},
      {"strict domain", Json{{"type", "opensandbox"}, {"domain", 8}}, "provider.domain: Input should be a valid string"},
  };
  for (const auto& c : cases) {
    std::string outcome;
    try {
      SandboxConfig config(SandboxFields{.provider = c.input});
      outcome = config.provider ? rovid_uve::provider_repr(*config.provider) : "None";
    } catch (const base::RecordValidationError& e) {
      for (const auto& line : messages_of(e)) outcome += (outcome.empty() ? "" : " | ") + line;
    }
    EXPECT_EQ(outcome, c.outcome) << c.what;
  }
  // The provider record remembers which of its fields the input set.
  const SandboxConfig mapped(SandboxFields{.provider = Json{{"type", "e2b"}, {"template", nullptr}}});
  EXPECT_EQ(rovid_uve::provider_settings(*mapped.provider).model_fields_set(),
            (std::set<std::string>{"template", "type"}));
  const SandboxConfig named(SandboxFields{.provider = "e2b"});
  EXPECT_TRUE(rovid_uve::provider_settings(*named.provider).model_fields_set().count("type"));
}

TEST(Sandbox, BaseDirAndTimeout) {
  const std::string absolute = "base_dir: Value error, base_dir must be a non-empty absolute POSIX path";
  const std::string traversal = "base_dir: Value error, base_dir must not contain parent directory traversal (..)";
  const std::pair<Json, std::string> base_dirs[] = {
      {"/home/user/", "/home/user"}, {"/a//b/./c", "/a/b/c"}, {"  /data  ", "/data"}, {"\u00a0/data\u3000", "/data"}, {nullptr, "None"},
      {"/", absolute},               {"", absolute},          {"data", absolute},     {"./data", absolute},
      {"/a/../b", traversal},        {"/a/.. ", traversal},   {5, "base_dir: Input should be a valid string"},
  };
  for (const auto& [input, outcome] : base_dirs) {
    std::string got;
    try {
      auto config = SandboxConfig::from_json(Json{{"base_dir", input}});
      got = config.base_dir ? *config.base_dir : "None";
    } catch (const base::RecordValidationError& e) {
      got = messages_of(e).at(0);
    }
    EXPECT_EQ(got, outcome) << base::dumps(input);
  }
  const std::string positive = "timeout_seconds: Value error, timeout_seconds must be a positive integer";
  const std::string not_int = "timeout_seconds: Input should be a valid integer";
  const std::pair<Json, std::string> timeouts[] = {
      {0, positive}, {-5, positive}, {1, "1"}, {86400 * 30, "2592000"}, {true, not_int}, {2.0, not_int}, {"5", not_int},
  };
  for (const auto& [input, outcome] : timeouts) {
    std::string got;
    try {
      got = std::to_string(SandboxConfig::from_json(Json{{"timeout_seconds", input}}).timeout_seconds);
    } catch (const base::RecordValidationError& e) {
      got = messages_of(e).at(0);
    }
    EXPECT_EQ(got, outcome) << base::dumps(input);
  }
  EXPECT_THROW(SandboxConfig(SandboxFields{.timeout_seconds = 0}), base::RecordValidationError);
  EXPECT_THROW(SandboxConfig::from_json(Json{{"allow_execute", 1}}), base::RecordValidationError);
  EXPECT_THROW(SandboxConfig::from_json(Json{{"backend", "local_disk"}}), base::RecordValidationError);
  EXPECT_NO_THROW(SandboxConfig::from_json(Json{{"unknown", 1}}));
}

TEST(Sandbox, ErrorsNeverRepeatSecrets) {
  try {
    SandboxConfig::from_json(Json{{"provider", {{"type", "e2b"}, {"api_key", "sk-LEAK-1"}, {"bogus", "sk-LEAK-2"}}},
                                  {"secret_env", {{"TOKEN", "sk-LEAK-3"}, {"BLANK", " "}}},
                                  {"env", {{"A", 1}}},
                                  {"base_dir", "relative"}});
    FAIL();
  } catch (const base::RecordValidationError& e) {
    EXPECT_EQ(messages_of(e).size(), 4u);
    EXPECT_EQ(std::string(e.what()).find("LEAK"), std::string::npos) << e.what();
  }
}

TEST(Sandbox, StoredEntriesReadBack) {
  SandboxEnv env;
  EXPECT_EQ(rovid_uve::_extract_sandbox_provider_input(Json{{"type", "sandbox"},
                                                             {"provider", "e2b"},
                                                             {"config", {{"domain", "d"}, {"api_key", "stored"}}},
                                                             {"template", 7}}),
            (Json{{"type", "e2b"}, {"domain", "d"}}));
  EXPECT_EQ(rovid_uve::_extract_sandbox_provider_input(Json{{"type", "sandbox"}, {"provider", "e2b"}, {"config", {{"domain", ""}}}}),
            (Json{{"type", "e2b"}, {"domain", ""}}));
  for (const Json& other : {Json(nullptr), Json("sandbox"), Json{{"type", "local"}}, Json{{"type", "sandbox"}, {"provider", "docker"}},
                            Json{{"type", "sandbox"}, {"provider", 3}}}) {
    EXPECT_EQ(rovid_uve::_extract_sandbox_provider_input(other), std::nullopt) << base::dumps(other);
  }

  const SandboxConfig empty = SandboxConfig::from_backend_config(Json::object(), Json(nullptr));
  EXPECT_EQ(entry_text(empty), "None");
  EXPECT_EQ(base::dumps(empty.model_dump()), base::dumps(SandboxConfig().model_dump()));
  EXPECT_EQ(SandboxConfig::from_backend_config(Json{{"base_dir", nullptr}}, Json(nullptr)).base_dir, std::nullopt);
  EXPECT_THROW(SandboxConfig::from_backend_config(Json{{"base_dir", "rel"}}, Json(nullptr)), base::RecordValidationError);

  // An explicit null template survives a round trip; the stored key does not.
  const SandboxConfig original(SandboxFields{.provider = Json{{"type", "e2b"}, {"template", nullptr}, {"api_key", "k"}},
                                             .base_dir = "/srv",
                                             .allow_execute = false,
                                             .env = rovid_uve::EnvMap{{"X", "1"}}});
  const auto stored = *original.backend_config();
  EXPECT_EQ(base::dumps(stored), R"({"type": "sandbox", "provider": "e2b", "config": {"api_key": "k"}, "template": null})");
  const SandboxConfig rebuilt = SandboxConfig::from_backend_config(original.model_dump(), stored);
  EXPECT_EQ(entry_text(rebuilt), R"({"type": "sandbox", "provider": "e2b", "config": {}, "template": null})");
  EXPECT_EQ(base::dumps(rebuilt.model_dump()), base::dumps(original.model_dump()));
  EXPECT_FALSE(rovid_uve::provider_settings(*rebuilt.provider).api_key());
}

TEST(Sandbox, TemplateResolution) {
  SandboxEnv env(EnvValues{{"E2B_SANDBOX_TEMPLATE", "first"}, {"E2B_TEMPLATE", "second"}});
  base::env::ScopedVar docker("DOCKER_TEMPLATE", "d");
  base::env::ScopedVar podman("PODMAN_TEMPLATE", std::nullopt);
  EXPECT_EQ(rovid_uve::_resolve_sandbox_template("e2b", std::nullopt), "first");
  EXPECT_EQ(rovid_uve::_resolve_sandbox_template("e2b", std::nullopt, true), std::nullopt);
  EXPECT_EQ(rovid_uve::_resolve_sandbox_template("e2b", " x "), "x");
  EXPECT_EQ(rovid_uve::_resolve_sandbox_template("e2b", "\u00a0x\u2003"), "x");
  EXPECT_EQ(rovid_uve::_resolve_sandbox_template("e2b", "\u3000"), "first");
  EXPECT_EQ(rovid_uve::_resolve_sandbox_template("opensandbox", std::nullopt), std::nullopt);
  // Other names read "<NAME>_TEMPLATE" alone and never get the e2b default.
  EXPECT_EQ(rovid_uve::_resolve_sandbox_template("docker", std::nullopt), "d");
  EXPECT_EQ(rovid_uve::_resolve_sandbox_template("E2B", std::nullopt), "second");
  EXPECT_EQ(rovid_uve::_resolve_sandbox_template("podman", std::nullopt), std::nullopt);
  EXPECT_EQ(rovid_uve::_first_env_value({"ZID_MODELS_UNSET_VAR", "E2B_TEMPLATE"}), "second");
  EXPECT_EQ(rovid_uve::_first_env_value({"ZID_MODELS_UNSET_VAR"}), "");
}

}  // namespace
