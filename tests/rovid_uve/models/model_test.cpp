// The model reference: identifier forms, warnings, the local runtime's pair
// and the printed forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "base/record.hpp"
#include "base/warnings.hpp"
#include "support/golden.hpp"
#include "rovid_uve/models/_validation.hpp"
#include "rovid_uve/models/model.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::Json;
using base::warnings::Category;
using rovid_uve::Model;

std::string invalid_format(const std::string& id) {
  return "Invalid model format: '" + id +
         "'. Expected 'provider/model' format (e.g., 'openai/gpt-4o-mini'). Use constants: from "
         "rovid_uve.models import OpenAI; Agent(model=OpenAI.GPT_4O_MINI).";
}

std::string bare_warning(const std::string& name) {
  return "Bare model name '" + name + "' is deprecated. Use 'provider/model' format (e.g., 'openai/" + name +
         "'). This will be an error in v2.0. Use constants: from rovid_uve.models import OpenAI";
}

TEST(ValidateModel, IdentifierForms) {
  struct Case {
    std::string input;
    std::optional<std::string> stored;  // none: rejected
    bool warns;
  };
  const std::string uuid = "123e4567-e89b-12d3-a456-426614174000";
  const Case cases[] = {
      {"openai/gpt-4o", "openai/gpt-4o", false},
      {"gpt-4o", "openai/gpt-4o", true},
      {uuid, uuid, false},
      {"{" + uuid + "}", "{" + uuid + "}", false},
      {"openai/", std::nullopt, false},
      {"/gpt-4o", std::nullopt, false},
      {"/", std::nullopt, false},
      {"", std::nullopt, false},  // never "openai/"
      {"openai/ ", "openai/ ", false},
      {"deepinfra/Qwen/Qwen3-30B", "deepinfra/Qwen/Qwen3-30B", false},
      {"Unknown/Model", "Unknown/Model", false},
  };
  for (const auto& c : cases) {
    base::warnings::Capture capture;
    if (c.stored) {
      EXPECT_EQ(rovid_uve::_validate_model(c.input), *c.stored) << c.input;
      Model model(c.input);
      EXPECT_EQ(model.id, *c.stored);
    } else {
      EXPECT_THAT([&] { rovid_uve::_validate_model(c.input); },
                  ThrowsMessage<base::ValueError>(StrEq(invalid_format(c.input)))) << c.input;
      try {
        Model model(c.input);
        ADD_FAILURE() << c.input;
      } catch (const base::RecordValidationError& e) {
        ASSERT_EQ(e.errors().size(), 1u);
        EXPECT_EQ(e.errors()[0].loc, "id");
        EXPECT_EQ(e.errors()[0].message, "Value error, " + invalid_format(c.input));
      }
    }
    const auto warnings = capture.messages(Category::Deprecation);
    if (c.warns) {
      // Once for _validate_model, once for the record: nothing is remembered.
      EXPECT_EQ(warnings, (std::vector<std::string>{bare_warning(c.input), bare_warning(c.input)})) << c.input;
    } else {
      EXPECT_TRUE(warnings.empty()) << c.input;
    }
  }
}

TEST(ModelRecord, LocalRuntimePair) {
  const std::string deepinfra_url = "https://api.deepinfra.com/v1/openai";
  const std::string uuid = "123e4567-e89b-12d3-a456-426614174000";
  const std::vector<std::pair<rovid_uve::ModelFields, std::pair<std::string, Json>>> cases = {
      {{.id = "openai/gpt-4o"}, {"openai/gpt-4o", Json::object()}},
      {{.id = uuid, .credentials = Json("sk"), .base_url = "http://x"}, {uuid, Json::object()}},
      {{.id = "deepinfra/Qwen/Qwen3-30B"},
       {"openai-compatible/Qwen/Qwen3-30B", Json{{"lm_base_url", deepinfra_url}}}},
      {{.id = "deepinfra/Qwen/Qwen3-30B", .base_url = "http://mine"},
       {"openai-compatible/Qwen/Qwen3-30B", Json{{"lm_base_url", "http://mine"}}}},
      {{.id = "deepinfra/Qwen/Qwen3-30B", .base_url = ""},
       {"openai-compatible/Qwen/Qwen3-30B", Json{{"lm_base_url", deepinfra_url}}}},
      {{.id = "openai/gpt-4o", .credentials = Json("sk-1")}, {"openai/gpt-4o", Json{{"lm_api_key", "sk-1"}}}},
      {{.id = "openai/gpt-4o", .credentials = Json{{"key", "v"}}},
       {"openai/gpt-4o", Json{{"lm_credentials", {{"key", "v"}}}}}},
      {{.id = "openai/gpt-4o", .credentials = Json(""), .hyperparameters = Json::object()},
       {"openai/gpt-4o", Json::object()}},
      {{.id = "openai/gpt-4o", .credentials = Json::object()}, {"openai/gpt-4o", Json::object()}},
      {{.id = "custom/my-model"}, {"openai-compatible/my-model", Json::object()}},
      {{.id = "custom/my-model", .base_url = "http://localhost:8000/v1"},
       {"openai-compatible/http://localhost:8000/v1:my-model", Json{{"lm_base_url", "http://localhost:8000/v1"}}}},
      {{.id = "Custom/my-model", .base_url = "http://h"},
       {"Custom/my-model", Json{{"lm_base_url", "http://h"}}}},
      {{.id = "anthropic/claude", .hyperparameters = Json{{"temperature", 0.5}}},
       {"anthropic/claude", Json{{"lm_hyperparameters", {{"temperature", 0.5}}}}}},
  };
  for (const auto& [fields, expected] : cases) {
    Model model(fields);
    const auto pair = model.to_zuz_iradaz_format();
    EXPECT_EQ(pair.first, expected.first) << fields.id;
    EXPECT_EQ(base::dumps(pair.second), base::dumps(expected.second)) << fields.id;
    EXPECT_EQ(rovid_uve::convert_model_for_local_execution(model), pair);
  }
}

TEST(ModelRecord, LocalRuntimePairGolden) {
  Model model(rovid_uve::ModelFields{
      .id = "custom/my-model",
      .credentials = Json{{"token", "tk-1"}, {"region", "eu"}},
      .hyperparameters = Json{{"temperature", 0.2}, {"max_tokens", 1000}},
      .base_url = "http://localhost:8000/v1",
  });
  const auto [model_string, config] = model.to_zuz_iradaz_format();
  zid_test::expect_golden_json("models/model_local_pair.json", Json{{"model", model_string}, {"config", config}});
}

TEST(ModelRecord, PrintedForms) {
  Model with_secret(rovid_uve::ModelFields{
      .id = "openai/gpt-4o", .credentials = Json("sk-secret"), .hyperparameters = Json{{"temperature", 0.5}}});
  EXPECT_EQ(with_secret.str(), "openai/gpt-4o");
  EXPECT_EQ(with_secret.repr(),
            "Model(id='openai/gpt-4o', credentials=***, hyperparameters={'temperature': 0.5}, base_url=None)");
  EXPECT_EQ(with_secret.repr().find("sk-secret"), std::string::npos);
  Model empty_secret(rovid_uve::ModelFields{.id = "openai/gpt-4o", .credentials = Json(""), .base_url = "http://h"});
  EXPECT_EQ(empty_secret.repr(),
            "Model(id='openai/gpt-4o', credentials=None, hyperparameters=None, base_url='http://h')");
  std::ostringstream out;
  out << with_secret;
  EXPECT_EQ(out.str(), "openai/gpt-4o");
}

TEST(ModelRecord, FromJsonReportsEveryField) {
  try {
    Model::from_json(Json{{"id", 5}, {"credentials", 3}, {"hyperparameters", "x"}, {"base_url", 1}, {"extra", 1}});
    FAIL();
  } catch (const base::RecordValidationError& e) {
    std::vector<std::string> locs;
    for (const auto& fe : e.errors()) locs.push_back(fe.loc);
    EXPECT_EQ(locs, (std::vector<std::string>{"id", "credentials", "hyperparameters", "base_url"}));
    EXPECT_EQ(e.errors()[0].message, "Input should be a valid string");
  }
  try {
    Model::from_json(Json{{"id", "openai/"}, {"hyperparameters", Json::array()}});
    FAIL();
  } catch (const base::RecordValidationError& e) {
    ASSERT_EQ(e.errors().size(), 2u);
    EXPECT_EQ(e.errors()[0].message, "Value error, " + invalid_format("openai/"));
    EXPECT_EQ(e.errors()[1].loc, "hyperparameters");
  }
  const Model ok = Model::from_json(Json{{"id", "openai/o4-mini"}, {"credentials", "k"}, {"unknown", true}});
  EXPECT_EQ(ok.id, "openai/o4-mini");
  EXPECT_EQ(ok.credentials, Json("k"));
}

TEST(ConvertModel, TextAndOtherValues) {
  base::warnings::Capture capture;
  using rovid_uve::convert_model_for_local_execution;
  EXPECT_EQ(convert_model_for_local_execution("gpt-4o"), std::make_pair(std::string("gpt-4o"), Json::object()));
  EXPECT_EQ(convert_model_for_local_execution("custom/m"),
            std::make_pair(std::string("openai-compatible/m"), Json::object()));
  EXPECT_EQ(convert_model_for_local_execution(std::string("deepseek/deepseek-chat")),
            std::make_pair(std::string("openai-compatible/deepseek-chat"),
                           Json{{"lm_base_url", "https://api.deepseek.com"}}));
  // Text is not validated: an empty model name passes.
  EXPECT_EQ(convert_model_for_local_execution("openai/").first, "openai/");
  EXPECT_EQ(convert_model_for_local_execution(Json(nullptr)), std::make_pair(Json(nullptr), Json::object()));
  EXPECT_EQ(convert_model_for_local_execution(Json(42)), std::make_pair(Json(42), Json::object()));
  EXPECT_EQ(convert_model_for_local_execution(Json("openai/gpt-4o")),
            std::make_pair(Json("openai/gpt-4o"), Json::object()));
  EXPECT_EQ(capture.count(Category::Deprecation), 0u);
}

}  // namespace
