// In-memory and local-disk back-ends and the environment rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "base/record.hpp"
#include "rovid_uve/models/filesystem.hpp"
#include "rovid_uve/models/detail/filesystem_internal.hpp"
#include "support/golden.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::Json;
using rovid_uve::LocalDiskConfig;
using rovid_uve::LocalDiskFields;

const std::string kEnvError = "env must be a mapping of string keys to string values";
const std::string kSecretError = "secret_env must be a mapping of non-empty string keys to non-empty string values";

std::string existing_dir() { return std::filesystem::temp_directory_path().string(); }

TEST(EnvRules, PlainMapping) {
  EXPECT_EQ(rovid_uve::_validate_env_mapping(Json(nullptr)), std::nullopt);
  EXPECT_EQ(rovid_uve::_validate_env_mapping(Json::object()), rovid_uve::EnvMap{});
  auto env = rovid_uve::_validate_env_mapping(Json{{"B", ""}, {"A", " x "}});
  ASSERT_TRUE(env);
  EXPECT_EQ(env->begin()->first, "B");  // input order kept
  EXPECT_EQ(env->at("A"), " x ");       // nothing trimmed
  for (const Json& bad : {Json{{"A", 1}}, Json{{"A", nullptr}}, Json{{"A", true}}, Json::array({Json::array({"A", "b"})}),
                          Json("A=b"), Json(3)}) {
    EXPECT_THAT([&] { rovid_uve::_validate_env_mapping(bad); },
                ThrowsMessage<base::ValueError>(StrEq(kEnvError))) << base::dumps(bad);
  }
}

TEST(EnvRules, SecretMapping) {
  EXPECT_EQ(rovid_uve::_validate_secret_env_mapping(Json(nullptr)), std::nullopt);
  EXPECT_EQ(rovid_uve::_validate_secret_env_mapping(Json::object()), rovid_uve::SecretEnvMap{});
  auto secrets = rovid_uve::_validate_secret_env_mapping(Json{{" K ", " v "}});
  ASSERT_TRUE(secrets);
  EXPECT_EQ(secrets->at(" K ").get_secret_value(), " v ");
  // Blank means white space in the Unicode sense, not only ASCII blanks.
  for (const Json& bad : {Json{{"", "v"}}, Json{{"  ", "v"}}, Json{{"K", "  "}}, Json{{"K", ""}}, Json{{"K", 5}},
                          Json{{"\u3000", "v"}}, Json{{"K", "\u00a0\u2003"}},
                          Json{{"K", nullptr}}, Json::array(), Json("K=v")}) {
    EXPECT_THAT([&] { rovid_uve::_validate_secret_env_mapping(bad); },
                ThrowsMessage<base::ValueError>(StrEq(kSecretError))) << base::dumps(bad);
  }
  // Already wrapped secrets are kept as they are.
  rovid_uve::SecretEnvMap wrapped;
  wrapped.emplace("K", base::SecretStr("value"));
  EXPECT_EQ(rovid_uve::_validate_secret_env_mapping(std::optional(wrapped)), wrapped);
  EXPECT_EQ(rovid_uve::_normalize_secret_env_value(base::SecretStr("x")), base::SecretStr("x"));
  EXPECT_THROW(rovid_uve::_normalize_secret_env_value(base::SecretStr("\t\n")), base::ValueError);
  EXPECT_TRUE(rovid_uve::_serialize_secret_env(std::nullopt, true).is_null());
  EXPECT_TRUE(rovid_uve::_serialize_secret_env(std::nullopt, false).is_null());
  EXPECT_EQ(rovid_uve::_serialize_secret_env(rovid_uve::SecretEnvMap{}, true), Json::object());
}

TEST(FilesystemRecords, InMemoryAndBase) {
  const rovid_uve::ModelDumpOptions selections{.include = std::vector<std::string>{"base_directory"},
                                               .exclude = std::vector<std::string>{"backend"},
                                               .exclude_none = true,
                                               .mode = "json"};
  for (const rovid_uve::FilesystemConfig* config :
       std::initializer_list<const rovid_uve::FilesystemConfig*>{new rovid_uve::FilesystemConfig(),
                                                                new rovid_uve::InMemoryConfig()}) {
    std::unique_ptr<const rovid_uve::FilesystemConfig> owned(config);
    EXPECT_EQ(base::dumps(config->model_dump()), R"({"backend": "in_memory"})");
    EXPECT_EQ(base::dumps(config->model_dump(selections)), R"({"backend": "in_memory"})");
    EXPECT_EQ(config->backend(), "in_memory");
  }
  EXPECT_NO_THROW(rovid_uve::InMemoryConfig::from_json(Json{{"backend", "in_memory"}, {"other", 1}}));
  try {
    rovid_uve::InMemoryConfig::from_json(Json{{"backend", "local_disk"}});
    FAIL();
  } catch (const base::RecordValidationError& e) {
    EXPECT_EQ(e.errors()[0].message, "Input should be 'in_memory'");
  }
}

TEST(LocalDisk, Payloads) {
  const std::string dir = existing_dir();
  struct Case {
    LocalDiskFields fields;
    std::string payload;
  };
  const Case cases[] = {
      {{.base_directory = dir}, R"({"backend": "local_disk"})"},
      {{.base_directory = dir, .allow_execute = false}, R"({"backend": "local_disk"})"},
      {{.base_directory = dir, .allow_execute = true}, R"({"backend": "local_disk", "allow_execute": true})"},
      {{.base_directory = dir, .env = rovid_uve::EnvMap{}}, R"({"backend": "local_disk", "env": {}})"},
      {{.base_directory = dir, .secret_env = rovid_uve::SecretEnvMap{}}, R"({"backend": "local_disk", "secret_env": {}})"},
  };
  // Field selections, modes and the like change nothing.
  const rovid_uve::ModelDumpOptions selections{.include = std::vector<std::string>{"base_directory"},
                                               .exclude = std::vector<std::string>{"env", "allow_execute"},
                                               .exclude_none = true,
                                               .mode = "json"};
  for (const auto& c : cases) {
    const LocalDiskConfig config(c.fields);
    EXPECT_EQ(base::dumps(config.model_dump()), c.payload);
    EXPECT_EQ(base::dumps(config.model_dump(selections)), c.payload);
  }
  const Json input{{"backend", "local_disk"},
                   {"base_directory", dir},
                   {"allow_execute", "yes"},
                   {"env", {{"A", "1"}, {"EMPTY", ""}}},
                   {"secret_env", {{"TOKEN", " s3cret "}, {"API_KEY", "k"}}}};
  const LocalDiskConfig config = LocalDiskConfig::from_json(input);
  zid_test::expect_golden_json("models/local_disk_raw.json", config.model_dump({.redact_secrets = false}));
  zid_test::expect_golden_json("models/local_disk_redacted.json", config.model_dump());
  // The payload is a copy: changing it leaves the record alone.
  Json payload = config.model_dump();
  payload["env"]["A"] = "changed";
  EXPECT_EQ(config.env->at("A"), "1");
  EXPECT_EQ(config.repr().find("s3cret"), std::string::npos);
  EXPECT_NE(config.repr().find("'TOKEN': SecretStr('**********')"), std::string::npos);
}

TEST(LocalDisk, BaseDirectoryNormalForm) {
  base::logging::Capture logs("rovid_uve.models.filesystem", base::logging::WARNING);
  const std::string dir = existing_dir();
  const std::pair<std::string, std::string> cases[] = {
      {dir + "/", dir},         {dir + "//./", dir},       {"", "."},
      {"//net/share", "//net/share"}, {"///a//b/./c/", "/a/b/c"}, {"a/../b", "a/../b"},
      {"~/work", "~/work"},     {"./rel/", "rel"},
  };
  for (const auto& [input, stored] : cases) {
    EXPECT_EQ(LocalDiskConfig(LocalDiskFields{.base_directory = input}).base_directory, stored) << input;
  }
  // Only a directory that is missing is reported; the empty text names the
  // current directory, which exists.
  logs.clear();
  LocalDiskConfig(LocalDiskFields{.base_directory = ""});
  LocalDiskConfig(LocalDiskFields{.base_directory = dir + "//./"});
  EXPECT_TRUE(logs.messages().empty());
  const std::string missing = dir + "/zid-models-test-missing-dir/";
  LocalDiskConfig config(LocalDiskFields{.base_directory = missing});
  EXPECT_EQ(logs.messages(),
            (std::vector<std::string>{"base_directory does not exist: " + missing +
                                      ". This is expected for remote deployment and will be ignored."}));
  EXPECT_EQ(base::dumps(config.model_dump()), R"({"backend": "local_disk"})");
}

TEST(LocalDisk, ReportsEveryFieldWithoutInput) {
  try {
    LocalDiskConfig::from_json(Json{{"backend", "sandbox"},
                                    {"allow_execute", "maybe"},
                                    {"env", {{"A", 1}}},
                                    {"secret_env", {{"TOKEN", "   "}, {"LEAKED", 7}}}});
    FAIL();
  } catch (const base::RecordValidationError& e) {
    std::vector<std::string> locs;
    for (const auto& fe : e.errors()) locs.push_back(fe.loc);
    EXPECT_EQ(locs, (std::vector<std::string>{"backend", "base_directory", "allow_execute", "env", "secret_env"}));
    EXPECT_EQ(e.errors()[1].message, "Field required");
    EXPECT_EQ(e.errors()[3].message, "Value error, " + kEnvError);
    EXPECT_EQ(e.errors()[4].message, "Value error, " + kSecretError);
    EXPECT_EQ(std::string(e.what()).find("maybe"), std::string::npos);
  }
  try {
    LocalDiskConfig(LocalDiskFields{.base_directory = existing_dir(),
                                    .secret_env = rovid_uve::SecretEnvMap{{"K", base::SecretStr(" ")}}});
    FAIL();
  } catch (const base::RecordValidationError& e) {
    EXPECT_EQ(e.errors().size(), 1u);
    EXPECT_EQ(e.errors()[0].loc, "secret_env");
  }
}

}  // namespace
