// Agent settings on the deploy path: serialising a guardrail manager (two
// cached class look-ups per call), building the sandbox back-end entry
// (environment read at each call) and converting a model reference.
#include <benchmark/benchmark.h>

#include <memory>

#include "rovid_uve/guardrails.hpp"
#include "rovid_uve/guardrails/serializer.hpp"
#include "rovid_uve/models/filesystem.hpp"
#include "rovid_uve/models/model.hpp"
#include "rovid_uve/utils/zid_runtime.hpp"

namespace {

namespace zr = rovid_uve::zid_runtime;
using base::Json;

class Engine : public rovid_uve::GuardrailEngineObject {
 public:
  bool has_model_dump() const override { return true; }
  Json model_dump() const override {
    return Json{{"type", "phrase_matcher"}, {"config", {{"banned_phrases", {"a", "b", "c"}}, {"case_sensitive", false}}}};
  }
};

class Manager : public rovid_uve::GuardrailManagerObject {
 public:
  bool has_engines() const override { return true; }
  std::vector<zr::Symbol> engines() const override { return engines_; }
  std::vector<zr::Symbol> engines_{std::make_shared<Engine>(), std::make_shared<Engine>(), std::make_shared<Engine>()};
};

void BM_SerializeGuardrailManager(benchmark::State& state) {
  zr::ScopedRuntime runtime;
  rovid_uve::testing::reset_guardrails_cache();
  auto engine_class = std::make_shared<zr::NativeClass<Engine>>("PhraseMatcherEngine");
  zr::install_module(std::make_shared<zr::Module>(
      "zuz_iradaz.integration.guardrails",
      std::map<std::string, zr::Symbol, std::less<>>{{"PhraseMatcherEngine", engine_class},
                                                     {"NemoGuardrailEngine", engine_class}}));
  Manager manager;
  for (auto _ : state) benchmark::DoNotOptimize(rovid_uve::serialize_guardrail_manager(manager));
  rovid_uve::testing::reset_guardrails_cache();
}
BENCHMARK(BM_SerializeGuardrailManager);

void BM_SandboxBackendEntry(benchmark::State& state) {
  rovid_uve::SandboxConfig config(rovid_uve::SandboxFields{.provider = Json{{"type", "e2b"}, {"domain", "d"}}});
  for (auto _ : state) benchmark::DoNotOptimize(config.backend_config());
}
BENCHMARK(BM_SandboxBackendEntry);

void BM_ModelLocalPair(benchmark::State& state) {
  rovid_uve::Model model(rovid_uve::ModelFields{.id = "deepinfra/Qwen/Qwen3-30B-A3B", .credentials = Json("k")});
  for (auto _ : state) benchmark::DoNotOptimize(model.to_zuz_iradaz_format());
}
BENCHMARK(BM_ModelLocalPair);

}  // namespace
