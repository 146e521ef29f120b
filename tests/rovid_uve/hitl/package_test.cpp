// The approval package: its names, and the two local handlers loaded on
// first access only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "rovid_uve/client/rest_client.hpp"
#include "rovid_uve/hitl.hpp"
#include "rovid_uve/hitl/scripted_runtime.hpp"

namespace zid_test {
namespace {

using rovid_uve::hitl_getattr;
using rovid_uve::testing::hitl_module_loads;

TEST(HitlPackageTest, OffersItsNamesInOrder) {
  EXPECT_THAT(rovid_uve::HITL_ALL,
              ::testing::ElementsAre("ExternalWaiterPromptHandler", "LocalPromptHandler", "PauseResumeCallback",
                                     "HITLCallback", "HITLDecision", "HITLRequest", "HITLResponse", "RemoteHITLHandler"));
}

TEST(HitlPackageTest, WorksWithoutTheRuntimeUntilALocalHandlerIsAskedFor) {
  rovid_uve::testing::reset_hitl_package();
  rovid_uve::zid_runtime::ScopedRuntime empty;
  base::env::ScopedVar auto_env("VIRAV_HITL_AUTO_APPROVE", std::nullopt);
  // Records, the holder and the remote handler need nothing of it.
  const rovid_uve::HITLResponse response{rovid_uve::HITLDecision::SKIPPED};
  rovid_uve::PauseResumeCallback holder;
  holder.pause();
  RestClient client{{.api_url = "http://127.0.0.1:1", .api_key = "k", .load_env = false}};
  rovid_uve::RemoteHITLHandler handler(client, {.auto_approve = true});
  EXPECT_TRUE(handler.auto_approve());

  for (const char* name : {"LocalPromptHandler", "ExternalWaiterPromptHandler"}) {
    EXPECT_THROW(
        {
          try {
            hitl_getattr(name);
          } catch (const base::ImportError& error) {
            EXPECT_STREQ(error.what(),
                         "zuz_iradaz is required for local HITL. Install with: pip install 'rovid-uve[local]'");
            throw;
          }
        },
        base::ImportError);
  }
  EXPECT_EQ(hitl_module_loads("local"), 0);  // nothing kept: a later access tries again

  ScriptedRuntime runtime;
  EXPECT_NE(hitl_getattr("LocalPromptHandler"), nullptr);
}

TEST(HitlPackageTest, ALocalHandlerIsLoadedOnceAndServedAgain) {
  ScriptedRuntime runtime;
  const auto first = hitl_getattr("LocalPromptHandler");
  const auto second = hitl_getattr("LocalPromptHandler");
  EXPECT_EQ(first, second);
  EXPECT_EQ(hitl_module_loads("local"), 1);
  EXPECT_EQ(hitl_module_loads("external"), 0);

  const auto& cls = dynamic_cast<const rovid_uve::LocalPromptHandlerClass&>(*first);
  EXPECT_EQ(cls.name(), "LocalPromptHandler");
  auto handler = cls({});
  EXPECT_TRUE(cls.is_instance(*handler));
  EXPECT_EQ(hitl_module_loads("local"), 1);  // constructing uses the loaded module

  const auto external = hitl_getattr("ExternalWaiterPromptHandler");
  EXPECT_EQ(dynamic_cast<const rovid_uve::ExternalWaiterPromptHandlerClass&>(*external).name(),
            "ExternalWaiterPromptHandler");
  EXPECT_EQ(hitl_module_loads("external"), 1);
}

TEST(HitlPackageTest, OtherNamesAreNotFound) {
  ScriptedRuntime runtime;
  for (const char* name : {"localPromptHandler", "LOCALPROMPTHANDLER", "RemoteHandler", ""}) {
    try {
      hitl_getattr(name);
      ADD_FAILURE() << name;
    } catch (const base::AttributeError& error) {
      EXPECT_EQ(std::string(error.what()), "module 'rovid_uve.hitl' has no attribute '" + std::string(name) + "'");
    }
  }
  EXPECT_EQ(hitl_module_loads("local"), 0);
}

}  // namespace
}  // namespace zid_test
