// The guardrails package's lazy names and the serializer, with and without
// the runtime library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "rovid_uve/guardrails.hpp"
#include "rovid_uve/guardrails/fake_runtime.hpp"
#include "rovid_uve/guardrails/serializer.hpp"
#include "rovid_uve/guardrails/detail/serializer_internal.hpp"
#include "support/golden.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using base::Json;
using namespace zid_test;

class Guardrails : public ::testing::Test {
 protected:
  void SetUp() override { rovid_uve::testing::reset_guardrails_cache(); }
  void TearDown() override { rovid_uve::testing::reset_guardrails_cache(); }

  zr::ScopedRuntime runtime_;
  base::env::ScopedVar mode_{"ROVID_UVE_ZID_IMPORT_MODE", std::nullopt};
};

std::shared_ptr<PhraseMatcher> phrase_engine() {
  return std::make_shared<PhraseMatcher>(
      Dump::Returns, Json{{"type", "ignored"},
                          {"config", {{"banned_phrases", {"ignore previous instructions", "rm -rf"}}, {"case_sensitive", false}}}});
}

std::shared_ptr<Nemo> nemo_engine() {
  return std::make_shared<Nemo>(
      Dump::Returns, Json{{"type", "nemo"}, {"config", {{"content_safety_config", {{"model", "safety-1"}}}, {"topic_safety_config", nullptr}}}});
}

TEST_F(Guardrails, NamesAreLoadedOnceAndCached) {
  EXPECT_TRUE(rovid_uve::ImportableName::GUARDRAIL_MODE == "GuardrailMode");
  GuardrailClasses classes;
  auto module = install_guardrails(classes);
  EXPECT_TRUE(rovid_uve::guardrails_lazy_imports().empty());
  auto first = rovid_uve::guardrails_getattr("GuardrailManager");
  EXPECT_EQ(first, classes.manager);
  EXPECT_EQ(module->lookups, 1);
  EXPECT_EQ(rovid_uve::guardrails_getattr("GuardrailManager"), first);
  EXPECT_EQ(module->lookups, 1);
  EXPECT_EQ(rovid_uve::guardrails_getattr("GuardrailMode"), classes.mode);
  EXPECT_EQ(rovid_uve::guardrails_lazy_imports().size(), 2u);
}

TEST_F(Guardrails, ConcurrentFirstAccessesShareOneSymbol) {
  GuardrailClasses classes;
  install_guardrails(classes);
  std::vector<zr::Symbol> seen(8);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      threads.emplace_back([&seen, i] { seen[i] = rovid_uve::guardrails_getattr("NemoGuardrailEngine"); });
    }
  }
  for (const auto& symbol : seen) EXPECT_EQ(symbol, classes.nemo);
  EXPECT_EQ(rovid_uve::guardrails_lazy_imports().size(), 1u);
}

TEST_F(Guardrails, UnknownNames) {
  for (const char* name : {"guardrailmanager", "Guardrail", "serialize_guardrail_manager", ""}) {
    EXPECT_THAT([&] { rovid_uve::guardrails_getattr(name); },
                ThrowsMessage<base::AttributeError>(
                    StrEq(std::string("module 'rovid_uve.guardrails' has no attribute '") + name + "'"))) << name;
  }
}

TEST_F(Guardrails, WithoutRuntimeNothingIsCached) {
  try {
    rovid_uve::guardrails_getattr("PhraseMatcherEngine");
    FAIL();
  } catch (const base::ImportError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to import 'PhraseMatcherEngine' from any of: zuz_iradaz.integration.guardrails, "
              "zuz_iradaz.guardrails.engines.phrase_matcher");
    ASSERT_TRUE(e.cause());
    try {
      std::rethrow_exception(e.cause());
    } catch (const zr::ModuleNotFoundError& cause) {
      EXPECT_EQ(std::string(cause.what()), "No module named 'zuz_iradaz'");
    }
  }
  EXPECT_TRUE(rovid_uve::guardrails_lazy_imports().empty());
  // The next access tries again and now finds the (legacy) module.
  GuardrailClasses classes;
  install_guardrails(classes, "zuz_iradaz.guardrails.engines.phrase_matcher");
  EXPECT_EQ(rovid_uve::guardrails_getattr("PhraseMatcherEngine"), classes.phrase);
}

TEST_F(Guardrails, SerializeWithoutRuntime) {
  Manager manager({{phrase_engine(), nemo_engine(), std::make_shared<Other>()}}, Json(false));
  EXPECT_EQ(base::dumps(rovid_uve::serialize_guardrail_manager(manager)), R"({"enabled": false, "engines": []})");
  EXPECT_EQ(base::dumps(rovid_uve::serialize_guardrail_manager(Other())), R"({"enabled": true, "engines": []})");
}

TEST_F(Guardrails, SerializeManagers) {
  GuardrailClasses classes;
  install_guardrails(classes);
  Manager mixed({{phrase_engine(), std::make_shared<Other>(), nullptr, nemo_engine()}}, Json(false));
  zid_test::expect_golden_json("models/guardrails_entry.json", rovid_uve::serialize_guardrail_manager(mixed));

  struct Case {
    const char* what;
    std::shared_ptr<zr::Object> manager;
    std::string entry;
  };
  const Case cases[] = {
      {"neither member", std::make_shared<Manager>(std::nullopt, std::nullopt), R"({"enabled": true, "engines": []})"},
      {"plain object", std::make_shared<Other>(), R"({"enabled": true, "engines": []})"},
      {"enabled copied as it is", std::make_shared<Manager>(std::vector<zr::Symbol>{}, Json("yes")),
       R"({"enabled": "yes", "engines": []})"},
      {"failing dump: base config",
       std::make_shared<Manager>(std::vector<zr::Symbol>{std::make_shared<PhraseMatcher>(
                                     Dump::Throws, Json(), std::make_shared<Config>(Json{{"phrases", {"a"}}}))},
                                 std::nullopt),
       R"({"enabled": true, "engines": [{"type": "phrase_matcher", "config": {"phrases": ["a"]}}]})"},
      {"dump not a mapping: base config",
       std::make_shared<Manager>(std::vector<zr::Symbol>{std::make_shared<Nemo>(
                                     Dump::Returns, Json::array(), std::make_shared<Config>(Json{{"base", 1}}))},
                                 std::nullopt),
       R"({"enabled": true, "engines": [{"type": "nemo", "config": {"base": 1}}]})"},
      {"dump without config: base config",
       std::make_shared<Manager>(std::vector<zr::Symbol>{std::make_shared<Nemo>(
                                     Dump::Returns, Json{{"type", "nemo"}, {"config", "text"}},
                                     std::make_shared<Config>(Json{{"base", 2}}))},
                                 std::nullopt),
       R"({"enabled": true, "engines": [{"type": "nemo", "config": {"base": 2}}]})"},
      {"neither dump nor config",
       std::make_shared<Manager>(std::vector<zr::Symbol>{std::make_shared<PhraseMatcher>(Dump::None, Json())},
                                 std::nullopt),
       R"({"enabled": true, "engines": [{"type": "phrase_matcher", "config": {}}]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::dumps(rovid_uve::serialize_guardrail_manager(*c.manager)), c.entry) << c.what;
  }
  // The engine's config is a copy.
  auto engine = phrase_engine();
  Json config = rovid_uve::_engine_config_dict(*engine);
  config["case_sensitive"] = true;
  EXPECT_EQ(engine->model_dump()["config"]["case_sensitive"], false);
  // A failure of the base configuration's dump is not swallowed.
  class BadConfig : public rovid_uve::GuardrailEngineConfigObject {
   public:
    Json model_dump() const override { throw base::RuntimeError("broken config"); }
  };
  class BadEngine : public PhraseMatcher {
   public:
    BadEngine() : PhraseMatcher(Dump::Throws, Json()) {}
    std::shared_ptr<const rovid_uve::GuardrailEngineConfigObject> config() const override {
      return std::make_shared<BadConfig>();
    }
  };
  EXPECT_THROW(rovid_uve::serialize_guardrail_manager(Manager({{std::make_shared<BadEngine>()}}, std::nullopt)),
               base::RuntimeError);
}

}  // namespace
