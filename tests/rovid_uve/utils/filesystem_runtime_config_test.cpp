#include "rovid_uve/utils/filesystem_runtime_config.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "rovid_uve/utils/fake_objects.hpp"
#include "support/outcome.hpp"

namespace {

using base::Json;

std::string check(const Json& config) {
  const std::string error = zid_test::error_of(
      [&] { rovid_uve::validate_runtime_filesystem_env(std::optional<Json>(config)); });
  return error == "<no error>" ? "ok" : error;
}

TEST(FilesystemRuntimeConfig, Table) {
  const std::string env_msg = "['filesystem']['env'] must be a mapping of string keys to string values";
  const std::pair<const char*, std::string> cases[] = {
      {R"({})", "ok"},
      {R"({"filesystem": true, "agent_config": {"filesystem": false}, "agent-x": {"filesystem": null}})", "ok"},
      {R"({"filesystem": {"root": "/w"}})", "ok"},
      {R"({"filesystem": {"env": null}})", "ok"},
      {R"({"filesystem": {"env": {}}})", "ok"},
      {R"({"filesystem": {"env": {"A": "1", "B": "two"}}})", "ok"},
      {R"({"filesystem": {"env": {"A": 1}}})", "runtime_config" + env_msg},
      {R"({"filesystem": {"env": {"A": true}}})", "runtime_config" + env_msg},
      {R"({"filesystem": {"env": {"A": null}}})", "runtime_config" + env_msg},
      {R"({"filesystem": {"env": ["A"]}})", "runtime_config" + env_msg},
      {R"({"agent_config": {"filesystem": {"env": {"A": 5}}}})", "runtime_config['agent_config']" + env_msg},
      {R"({"filesystem": {"secret_env": null}})",
       "runtime_config['filesystem']['secret_env'] is not supported in runtime_config"},
      {R"({"filesystem": {"env": {"A": 1}, "secret_env": {}}})",
       "runtime_config['filesystem']['secret_env'] is not supported in runtime_config"},
      {R"({"filesystem": "local"})", "runtime_config['filesystem'] must be a mapping/object"},
      {R"({"tool_configs": {"t": {"filesystem": "x"}}, "mcp_configs": {"filesystem": 1}, "timeout": {"filesystem": 1}})", "ok"},
      {R"({"agent-a": "text", "agent-b": ["list"], "agent_config": "not a mapping"})", "ok"},
      {R"({"my-agent": {"filesystem": {"env": {"K": 2}}}})", "runtime_config['my-agent']" + env_msg},
      {R"({"filesystem": "bad", "agent_config": {"filesystem": "worse"}})", "runtime_config['filesystem'] must be a mapping/object"},
      {R"({"a1": {"filesystem": 3}, "agent_config": {"filesystem": 4}})",
       "runtime_config['agent_config']['filesystem'] must be a mapping/object"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(check(Json::parse(json)), expected) << json;
}

TEST(FilesystemRuntimeConfig, ResultIsNewMapping) {
  EXPECT_EQ(rovid_uve::validate_runtime_filesystem_env(std::optional<Json>()), std::nullopt);
  const Json config = Json::parse(R"({"b": 1, "a": {"filesystem": true}})");
  auto result = rovid_uve::validate_runtime_filesystem_env(std::optional<Json>(config));
  ASSERT_TRUE(result);
  EXPECT_EQ(base::dumps(*result), base::dumps(config));
  result->erase("b");
  EXPECT_TRUE(config.contains("b"));
}

TEST(FilesystemRuntimeConfig, ObjectKeys) {
  auto agent = zid_test::make("Agent");
  agent->shown = "Agent(name='writer')";
  rovid_uve::RuntimeConfigDict env;
  env.set(rovid_uve::ConfigKeyInput(zid_test::make()), Json("v"));
  rovid_uve::RuntimeConfigDict filesystem{{"env", env}};
  rovid_uve::RuntimeConfigDict block{{"filesystem", filesystem}};
  rovid_uve::RuntimeConfigDict config{{"timeout", Json(5)}};
  config.set(agent, block);
  try {
    rovid_uve::validate_runtime_filesystem_env(std::optional<rovid_uve::RuntimeConfigDict>(config));
    FAIL();
  } catch (const base::ValueError& e) {
    EXPECT_STREQ(e.what(),
                 "runtime_config[Agent(name='writer')]['filesystem']['env'] must be a mapping of string keys to string values");
  }
}

}  // namespace
