// The typed records of the guardrails entry.
#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "base/record.hpp"
#include "rovid_uve/payload_schemas/guardrails.hpp"

namespace {

using base::Json;
using rovid_uve::GuardrailEnginePayload;
using rovid_uve::GuardrailPayload;

TEST(GuardrailPayloads, DefaultsAndRoundTrip) {
  GuardrailPayload a;
  GuardrailPayload b;
  EXPECT_TRUE(a.enabled);
  a.engines.emplace_back("custom-engine", Json::object());
  EXPECT_TRUE(b.engines.empty());
  EXPECT_EQ(base::dumps(b.to_json()), R"({"enabled": true, "engines": []})");
  EXPECT_EQ(base::dumps(a.to_json()), R"({"enabled": true, "engines": [{"type": "custom-engine", "config": {}}]})");

  const Json entry = base::loads(base::fs::read_file(std::string(ZID_TEST_DATA_DIR) + "/models/guardrails_entry.json"));
  const GuardrailPayload parsed = GuardrailPayload::from_json(entry);
  EXPECT_FALSE(parsed.enabled);
  ASSERT_EQ(parsed.engines.size(), 2u);
  EXPECT_EQ(parsed.engines[1].type, "nemo");
  EXPECT_EQ(base::dumps(parsed.to_json()), base::dumps(entry));
  EXPECT_EQ(GuardrailPayload::kFields[0].description, "Global toggle to enable or disable all guardrails");
  EXPECT_EQ(GuardrailEnginePayload::kFields[1].description, "Engine-specific configuration parameters");
}

TEST(GuardrailPayloads, Validation) {
  struct Case {
    Json input;
    std::vector<std::string> errors;  // "loc: message"
  };
  const Case cases[] = {
      {Json{{"type", "phrase_matcher"}}, {"config: Field required"}},
      {Json{{"config", Json::object()}}, {"type: Field required"}},
      {Json{{"type", 3}, {"config", Json::array()}},
       {"type: Input should be a valid string", "config: Input should be a valid dictionary"}},
  };
  for (const auto& c : cases) {
    try {
      GuardrailEnginePayload::from_json(c.input);
      ADD_FAILURE() << base::dumps(c.input);
    } catch (const base::RecordValidationError& e) {
      std::vector<std::string> got;
      for (const auto& fe : e.errors()) got.push_back(fe.loc + ": " + fe.message);
      EXPECT_EQ(got, c.errors);
    }
  }
  EXPECT_THROW(GuardrailEnginePayload("nemo", Json("x")), base::RecordValidationError);
  try {
    GuardrailPayload::from_json(
        Json{{"enabled", "sometimes"}, {"engines", Json::array({Json{{"type", "x"}}, "nemo"})}, {"extra", 1}});
    FAIL();
  } catch (const base::RecordValidationError& e) {
    std::vector<std::string> got;
    for (const auto& fe : e.errors()) got.push_back(fe.loc + ": " + fe.message);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "enabled: Input should be a valid boolean", "engines.0.config: Field required",
                       "engines.1: Input should be a valid dictionary or instance of GuardrailEnginePayload"}));
  }
}

}  // namespace
