#include "rovid_uve/utils/agent_config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "base/warnings.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::Json;

TEST(AgentConfig, Sanitize) {
  EXPECT_EQ(rovid_uve::sanitize_agent_config(nullptr), Json::object());
  const Json config = Json::parse(
      R"({"lm_credentials": {"k": 1}, "lm_name": "openai/x", "lm_provider": "openai", "lm_base_url": "u", "memory": "m", "agent_id": "a"})");
  EXPECT_EQ(base::dumps(rovid_uve::sanitize_agent_config(config)),
            R"({"lm_name": "openai/x", "lm_provider": "openai", "lm_base_url": "u", "memory": "m", "agent_id": "a"})");
  EXPECT_EQ(base::dumps(rovid_uve::sanitize_agent_config(config, {.strip_lm_identity = true})),
            R"({"memory": "m", "agent_id": "a"})");
  EXPECT_EQ(rovid_uve::sanitize_agent_config(config, {.strip_credentials = false}), config);
  EXPECT_EQ(rovid_uve::sanitize_agent_config(Json::object(), {.strip_credentials = false}), Json::object());
}

TEST(AgentConfig, LanguageModelSelection) {
  struct Case {
    Json merged;
    std::optional<std::string> cli;
    std::string selection;
    bool strip;
  };
  const Case cases[] = {
      {Json::parse(R"({"language_model_id": "lm-1"})"), "anthropic/claude", R"({"model": "anthropic/claude"})", false},
      {Json::parse(R"({"language_model_id": "lm-1", "agent_config": {"lm_name": "openai/x"}})"), "",
       R"({"language_model_id": "lm-1"})", true},
      {Json::parse(R"({"language_model_id": "", "agent_config": {"lm_name": "openai/x"}})"), std::nullopt,
       R"({"model": "openai/x"})", true},
      {Json::parse(R"({"agent_config": "text"})"), std::nullopt, "{}", false},
      {Json::parse(R"({"agent_config": null})"), std::nullopt, "{}", false},
      {Json::object(), std::nullopt, "{}", false},
  };
  for (const auto& c : cases) {
    const auto [selection, strip] = rovid_uve::resolve_language_model_selection(c.merged, c.cli);
    EXPECT_EQ(base::dumps(selection), c.selection) << base::dumps(c.merged);
    EXPECT_EQ(strip, c.strip) << base::dumps(c.merged);
  }
  EXPECT_THROW(rovid_uve::resolve_language_model_selection(
                   Json::parse(R"({"agent_config": {"lm_name": "openai/"}})"), std::nullopt),
               base::ValueError);
  EXPECT_THROW(rovid_uve::resolve_language_model_selection(Json::parse(R"({"agent_config": {"lm_name": 5}})"),
                                                          std::nullopt),
               base::TypeError);
  base::warnings::Capture warnings;
  const auto [bare, strip] = rovid_uve::resolve_language_model_selection(Json::object(), "gpt-4o");
  EXPECT_EQ(bare, (Json{{"model", "openai/gpt-4o"}}));
  EXPECT_EQ(warnings.count(base::warnings::Category::Deprecation), 1u);
}

TEST(AgentConfig, ImportNormalisation) {
  struct Case {
    const char* input;
    std::optional<std::string> cli;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"name": "a", "language_model_id": "lm"})", std::nullopt,
       R"({"name": "a", "language_model_id": "lm", "agent_config": {}})"},
      {R"({"name": "a", "agent_config": null})", std::nullopt, R"({"name": "a", "agent_config": null})"},
      {R"({"agent_config": {"lm_base_url": "u", "memory": "m"}})", std::nullopt,
       R"({"agent_config": {"lm_base_url": "u", "memory": "m"}})"},
      {R"({"model": "old", "agent_config": {"lm_provider": "openai", "lm_credentials": "c", "lm_name": null, "lm_base_url": "u"}})",
       std::nullopt, R"({"model": null, "agent_config": {"lm_credentials": "c"}, "lm_provider": "openai"})"},
      {R"({"agent_config": {"lm_name": "bad model", "x": 1}})", "not/validated!",
       R"({"agent_config": {"lm_name": "bad model", "x": 1}, "model": "not/validated!"})"},
      {R"({"language_model_id": "lm", "model": "m", "agent_config": {"lm_name": "n", "lm_credentials": "c"}})",
       std::nullopt, R"({"language_model_id": "lm", "model": "m", "agent_config": {"lm_credentials": "c"}})"},
  };
  for (const auto& c : cases) {
    const Json input = Json::parse(c.input);
    const Json copy = input;
    EXPECT_EQ(base::dumps(rovid_uve::normalize_agent_config_for_import(input, c.cli)), c.expected) << c.input;
    EXPECT_EQ(input, copy);
  }
}

TEST(AgentConfig, TimeoutValue) {
  EXPECT_EQ(rovid_uve::normalize_timeout_seconds_value(" 120 "), 120);
  EXPECT_EQ(rovid_uve::normalize_timeout_seconds_value("007"), 7);
  EXPECT_EQ(rovid_uve::normalize_timeout_seconds_value(5), 5);
  EXPECT_EQ(rovid_uve::normalize_timeout_seconds_value(9000000000000LL), 9000000000000LL);
  const Json rejected[] = {"0", "-5", "+5", "1.5", "", "abc", 1.5, 30.0, 0, -1, true, false, nullptr,
                           Json::array({1}), Json{{"a", 1}}};
  for (const auto& v : rejected) {
    EXPECT_THAT([&] { rovid_uve::normalize_timeout_seconds_value(v); },
                ThrowsMessage<base::ValueError>(
                    StrEq("agent_config.timeout_seconds must be a positive integer"))) << base::dumps(v);
  }
}

TEST(AgentConfig, TimeoutConfigPrecedence) {
  using rovid_uve::normalize_timeout_seconds_config;
  EXPECT_EQ(base::dumps(normalize_timeout_seconds_config(Json::parse(R"({"timeout_seconds": "90", "m": 1})"),
                                                         {.explicit_timeout = Json(30)})),
            R"({"timeout_seconds": 90, "m": 1})");
  EXPECT_EQ(base::dumps(normalize_timeout_seconds_config(Json{{"m", 1}}, {.explicit_timeout = Json(30)})),
            R"({"m": 1, "timeout_seconds": 30})");
  EXPECT_EQ(normalize_timeout_seconds_config(nullptr, {.fallback_timeout = Json(300)}),
            (Json{{"timeout_seconds", 300}}));
  EXPECT_EQ(normalize_timeout_seconds_config(nullptr, {.explicit_timeout = Json(nullptr),
                                                       .fallback_timeout = Json(nullptr)}),
            Json::object());
  EXPECT_EQ(normalize_timeout_seconds_config(nullptr), Json::object());
  EXPECT_THROW(normalize_timeout_seconds_config(Json{{"timeout_seconds", nullptr}}), base::ValueError);
  EXPECT_THROW(normalize_timeout_seconds_config(nullptr, {.fallback_timeout = Json(0)}), base::ValueError);
  EXPECT_THROW(normalize_timeout_seconds_config(nullptr, {.explicit_timeout = Json("x"), .fallback_timeout = Json(5)}),
               base::ValueError);
}

}  // namespace
