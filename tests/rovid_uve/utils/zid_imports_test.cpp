// Looking up runtime-library symbols: modes, candidates and failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "rovid_uve/utils/zid_imports.hpp"
#include "rovid_uve/utils/detail/zid_imports_internal.hpp"
#include "rovid_uve/utils/zid_runtime.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

namespace zr = rovid_uve::zid_runtime;
using Attributes = std::map<std::string, zr::Symbol, std::less<>>;

class Value : public zr::Object {};

class ZidImports : public ::testing::Test {
 protected:
  // Installs a module whose factory counts its loads.
  std::shared_ptr<std::atomic<int>> install(const std::string& name, Attributes attributes,
                                            std::function<void()> fail = nullptr) {
    auto loads = std::make_shared<std::atomic<int>>(0);
    zr::install_module(name, [=] {
      ++*loads;
      if (fail) fail();
      return std::make_shared<const zr::Module>(name, attributes);
    });
    return loads;
  }

  zr::ScopedRuntime runtime_;
  base::env::ScopedVar mode_{"ROVID_UVE_ZID_IMPORT_MODE", std::nullopt};
};

// The cause of an error as "TypeName: message", or "" without one.
std::string cause_of(const base::Exception& e) {
  if (!e.cause()) return "";
  try {
    std::rethrow_exception(e.cause());
  } catch (const std::exception& cause) {
    return base::describe(cause);
  }
  return "?";
}

TEST_F(ZidImports, ImportModes) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "auto"}, {"", "auto"}, {"  \t", "auto"}, {" Legacy ", "legacy"},
      {"INTEGRATION", "integration"}, {"auto", "auto"}, {"\u00a0legacy\u2003", "legacy"},
  };
  for (const auto& [value, mode] : cases) {
    base::env::ScopedVar var("ROVID_UVE_ZID_IMPORT_MODE", value);
    EXPECT_EQ(rovid_uve::get_import_mode(), mode) << value.value_or("<unset>");
  }
  base::env::ScopedVar var("ROVID_UVE_ZID_IMPORT_MODE", "both");
  auto loads = install("zuz_iradaz.integration.guardrails", {{"GuardrailManager", std::make_shared<Value>()}});
  try {
    rovid_uve::import_zid_symbol("GuardrailManager");
    FAIL();
  } catch (const base::ImportError&) {
    FAIL() << "an invalid mode is not an import error";
  } catch (const base::ValueError& e) {
    EXPECT_EQ(std::string(e.what()), "ROVID_UVE_ZID_IMPORT_MODE must be one of: auto, integration, legacy");
  }
  EXPECT_EQ(*loads, 0);
}

TEST_F(ZidImports, CandidateSelection) {
  const std::vector<std::string> both = {"zuz_iradaz.integration.ptc", "zuz_iradaz.ptc"};
  const std::vector<std::string> legacy_only = {"zuz_iradaz.schema.step_limit"};
  const std::tuple<const char*, std::vector<std::string>, std::vector<std::string>> cases[] = {
      {"auto", both, both},
      {"integration", both, {"zuz_iradaz.integration.ptc"}},
      {"legacy", both, {"zuz_iradaz.ptc"}},
      {"integration", legacy_only, legacy_only},
      {"legacy", legacy_only, legacy_only},
  };
  for (const auto& [mode, input, selected] : cases) {
    base::env::ScopedVar var("ROVID_UVE_ZID_IMPORT_MODE", mode);
    EXPECT_EQ(rovid_uve::_select_modules(input), selected) << mode;
  }
  for (const auto& [name, integration] : std::initializer_list<std::pair<const char*, bool>>{
           {"zuz_iradaz.integration", true}, {"zuz_iradaz.integration.hitl", true},
           {"zuz_iradaz.integrations", false}, {"zuz_iradaz.Integration.hitl", false}, {"zuz_iradaz", false}}) {
    EXPECT_EQ(rovid_uve::_is_integration_module(name), integration) << name;
  }
  const std::tuple<const char*, std::optional<std::string>, bool> missing[] = {
      {"zuz_iradaz.integration.hitl", "zuz_iradaz.integration.hitl", true},
      {"zuz_iradaz.integration.hitl", "zuz_iradaz", true},
      {"zuz_iradaz.integration.hitl", "zuz_iradaz.integ", false},
      {"zuz_iradaz.integration.hitl", "langgraph", false},
      {"zuz_iradaz.integration.hitl", "", false},
      {"zuz_iradaz.integration.hitl", std::nullopt, false},
  };
  for (const auto& [module, name, expected] : missing) {
    EXPECT_EQ(rovid_uve::_is_missing_target_module(module, zr::ModuleNotFoundError("x", name)), expected)
        << name.value_or("<none>");
  }
  EXPECT_EQ(rovid_uve::SYMBOL_MODULES().size(), 28u);
}

TEST_F(ZidImports, UnmappedName) {
  try {
    rovid_uve::import_zid_symbol("Widget");
    FAIL();
  } catch (const base::ImportError& e) {
    EXPECT_EQ(std::string(e.what()), "No ZID import mapping registered for 'Widget'");
    EXPECT_FALSE(e.cause());
  }
}

TEST_F(ZidImports, NotInstalled) {
  try {
    rovid_uve::import_zid_symbol("ApprovalDecision");
    FAIL();
  } catch (const base::ImportError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to import 'ApprovalDecision' from any of: zuz_iradaz.integration.hitl, zuz_iradaz.schema.hitl");
    EXPECT_EQ(cause_of(e), "ModuleNotFoundError: No module named 'zuz_iradaz'");
  }
}

TEST_F(ZidImports, LegacyFallbackAndIntegrationFailures) {
  auto symbol = std::make_shared<Value>();
  auto legacy_loads = install("zuz_iradaz.guardrails.manager", {{"GuardrailManager", symbol}});
  // Integration package absent: the legacy module serves the symbol.
  EXPECT_EQ(rovid_uve::import_zid_symbol("GuardrailManager"), symbol);
  EXPECT_EQ(*legacy_loads, 1);
  EXPECT_EQ(rovid_uve::import_zid_symbol("GuardrailManager"), symbol);
  EXPECT_EQ(*legacy_loads, 1);  // a loaded module is served again

  // Integration module present but missing a module it needs: propagates.
  install("zuz_iradaz.integration.guardrails", {}, [] {
    throw zr::ModuleNotFoundError("No module named 'nemoguardrails'", "nemoguardrails");
  });
  EXPECT_THAT([&] { rovid_uve::import_zid_symbol("GuardrailManager"); },
              ThrowsMessage<zr::ModuleNotFoundError>(StrEq("No module named 'nemoguardrails'")));
  // Legacy mode skips the broken integration module.
  {
    base::env::ScopedVar var("ROVID_UVE_ZID_IMPORT_MODE", "legacy");
    EXPECT_EQ(rovid_uve::import_zid_symbol("GuardrailManager"), symbol);
  }
  // Any other import failure of an integration module propagates too.
  install("zuz_iradaz.integration.guardrails", {}, [] { throw base::ImportError("cannot import name 'X'"); });
  EXPECT_THROW(rovid_uve::import_zid_symbol("GuardrailManager"), base::ImportError);

  // Present but without the symbol.
  install("zuz_iradaz.integration.guardrails", {{"GuardrailMode", std::make_shared<Value>()}});
  try {
    rovid_uve::import_zid_symbol("GuardrailManager");
    FAIL();
  } catch (const base::ImportError& e) {
    EXPECT_EQ(std::string(e.what()),
              "zuz_iradaz.integration.guardrails is present but does not export 'GuardrailManager'");
    EXPECT_EQ(cause_of(e),
              "AttributeError: module 'zuz_iradaz.integration.guardrails' has no attribute 'GuardrailManager'");
  }
}

TEST_F(ZidImports, LegacyWithoutSymbol) {
  install("zuz_iradaz.guardrails.schemas", {});
  try {
    rovid_uve::import_zid_symbol("GuardrailMode");
    FAIL();
  } catch (const base::ImportError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to import 'GuardrailMode' from any of: zuz_iradaz.integration.guardrails, "
              "zuz_iradaz.guardrails.schemas");
    EXPECT_EQ(cause_of(e), "AttributeError: module 'zuz_iradaz.guardrails.schemas' has no attribute 'GuardrailMode'");
  }
  // A legacy module failing in any import way is stepped over as well.
  install("zuz_iradaz.schema.step_limit", {}, [] { throw base::ImportError("broken"); });
  try {
    rovid_uve::import_zid_symbol("StepLimitConfig");
    FAIL();
  } catch (const base::ImportError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to import 'StepLimitConfig' from any of: zuz_iradaz.schema.step_limit");
    EXPECT_EQ(cause_of(e), "ImportError: broken");
  }
  // ... whatever the failure: not only import errors.
  install("zuz_iradaz.guardrails.manager", {}, [] { throw base::RuntimeError("legacy init failed"); });
  try {
    rovid_uve::import_zid_symbol("GuardrailManager");
    FAIL();
  } catch (const base::ImportError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to import 'GuardrailManager' from any of: zuz_iradaz.integration.guardrails, "
              "zuz_iradaz.guardrails.manager");
    EXPECT_EQ(cause_of(e), "RuntimeError: legacy init failed");
  }
  // The same failure of an integration module reaches the caller unchanged.
  install("zuz_iradaz.integration.guardrails", {}, [] { throw base::RuntimeError("integration init failed"); });
  EXPECT_THAT([&] { rovid_uve::import_zid_symbol("GuardrailManager"); },
              ThrowsMessage<base::RuntimeError>(StrEq("integration init failed")));
  // A symbol whose value is None is still found.
  install("zuz_iradaz.skills", {{"Skill", nullptr}});
  EXPECT_EQ(rovid_uve::import_zid_symbol("Skill"), nullptr);
}

}  // namespace
