// Package defaults and the lazy default-model alias of the configuration module.
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "rovid_uve/config/constants.hpp"
#include "rovid_uve/models/constants.hpp"

namespace {

TEST(ConfigConstants, DefaultsAndOrderedFields) {
  EXPECT_EQ(rovid_uve::DEFAULT_AGENT_RUN_TIMEOUT, 86400);
  EXPECT_EQ(rovid_uve::SDK_NAME, "rovid-uve");
  EXPECT_EQ(rovid_uve::DEFAULT_AGENT_PROVIDER, "openai");
  EXPECT_EQ(rovid_uve::DEFAULT_MCP_TRANSPORT, "stdio");
  EXPECT_EQ(rovid_uve::DEFAULT_ERROR_MESSAGE, "Unknown error");
  EXPECT_EQ(rovid_uve::AGENT_CONFIG_FIELDS.front(), "name");
  EXPECT_EQ(rovid_uve::AGENT_CONFIG_FIELDS.back(), "timeout");
  EXPECT_EQ(rovid_uve::AGENT_CONFIG_FIELDS[2], "model");
  for (const char* name : {"admin", "demo", "example", "root", "sample", "system", "test"}) {
    EXPECT_TRUE(rovid_uve::is_reserved_name(name)) << name;
  }
  for (const char* name : {"Admin", "api", "", "tests"}) EXPECT_FALSE(rovid_uve::is_reserved_name(name)) << name;
}

TEST(ConfigConstants, LazyDefaultModelAlias) {
  const std::string& first = rovid_uve::config_constants_getattr("DEFAULT_MODEL");
  const std::string& alias = rovid_uve::config_constants_getattr("SDK_DEFAULT_MODEL");
  EXPECT_EQ(first, "openai/gpt-5-nano");
  EXPECT_EQ(first, rovid_uve::DEFAULT_MODEL);
  EXPECT_EQ(rovid_uve::OpenAI::GPT_5_NANO, rovid_uve::DEFAULT_MODEL);
  // A second read serves the value kept by the first.
  EXPECT_EQ(&first, &alias);
  EXPECT_EQ(&first, &rovid_uve::config_constants_getattr("DEFAULT_MODEL"));
}

TEST(ConfigConstants, UndefinedNamesFail) {
  for (const char* name : {"DEFAULT_MODAL", "default_model", "_DEFAULT_MODEL"}) {
    try {
      rovid_uve::config_constants_getattr(name);
      ADD_FAILURE() << name;
    } catch (const base::AttributeError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("module 'rovid_uve.config.constants' has no attribute '") + name + "'");
    }
  }
}

}  // namespace
