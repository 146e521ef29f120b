// A scripted stand-in for the runtime library's guardrail classes, installed
// into the runtime-module registry by the tests that need it.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "rovid_uve/guardrails/serializer.hpp"
#include "rovid_uve/utils/zid_runtime.hpp"

namespace zid_test {

using base::Json;
namespace zr = rovid_uve::zid_runtime;

class Config : public rovid_uve::GuardrailEngineConfigObject {
 public:
  explicit Config(Json value) : value_(std::move(value)) {}
  Json model_dump() const override { return value_; }

 private:
  Json value_;
};

// How an engine's own dump behaves.
enum class Dump { None, Returns, Throws };

class Engine : public rovid_uve::GuardrailEngineObject {
 public:
  Engine(Dump dump, Json dump_value, std::shared_ptr<Config> config = nullptr)
      : dump_(dump), dump_value_(std::move(dump_value)), config_(std::move(config)) {}
  bool has_model_dump() const override { return dump_ != Dump::None; }
  Json model_dump() const override {
    if (dump_ == Dump::Throws) throw std::runtime_error("dump failed");
    return dump_value_;
  }
  std::shared_ptr<const rovid_uve::GuardrailEngineConfigObject> config() const override { return config_; }

 private:
  Dump dump_;
  Json dump_value_;
  std::shared_ptr<Config> config_;
};

class PhraseMatcher : public Engine {
 public:
  using Engine::Engine;
};
class Nemo : public Engine {
 public:
  using Engine::Engine;
};
class Other : public zr::Object {};

class Manager : public rovid_uve::GuardrailManagerObject {
 public:
  Manager(std::optional<std::vector<zr::Symbol>> engines, std::optional<Json> enabled)
      : engines_(std::move(engines)), enabled_(std::move(enabled)) {}
  bool has_engines() const override { return engines_.has_value(); }
  std::vector<zr::Symbol> engines() const override { return *engines_; }
  bool has_enabled() const override { return enabled_.has_value(); }
  Json enabled() const override { return *enabled_; }

 private:
  std::optional<std::vector<zr::Symbol>> engines_;
  std::optional<Json> enabled_;
};

// A module that counts the look-ups of its attributes.
class CountingModule : public zr::Module {
 public:
  using zr::Module::Module;
  zr::Symbol getattr(std::string_view name) const override {
    ++lookups;
    return zr::Module::getattr(name);
  }
  mutable std::atomic<int> lookups{0};
};

struct GuardrailClasses {
  std::shared_ptr<const zr::Object> manager = std::make_shared<zr::NativeClass<Manager>>("GuardrailManager");
  std::shared_ptr<const zr::Object> phrase = std::make_shared<zr::NativeClass<PhraseMatcher>>("PhraseMatcherEngine");
  std::shared_ptr<const zr::Object> nemo = std::make_shared<zr::NativeClass<Nemo>>("NemoGuardrailEngine");
  std::shared_ptr<const zr::Object> mode = std::make_shared<Other>();
};

// Installs the integration guardrails module with the four classes.
inline std::shared_ptr<CountingModule> install_guardrails(const GuardrailClasses& classes,
                                                          std::string module_name = "zuz_iradaz.integration.guardrails") {
  auto module = std::make_shared<CountingModule>(
      std::move(module_name), std::map<std::string, zr::Symbol, std::less<>>{{"GuardrailManager", classes.manager},
                                                                             {"PhraseMatcherEngine", classes.phrase},
                                                                             {"NemoGuardrailEngine", classes.nemo},
                                                                             {"GuardrailMode", classes.mode}});
  zr::install_module(module);
  return module;
}

}  // namespace zid_test
