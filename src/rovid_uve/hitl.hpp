// Human-in-the-loop approvals: the records, the remote handler of hosted
// runs, the renderer pause/resume holder, and the two prompt handlers of
// local runs.
//
//   #include "rovid_uve/hitl.hpp"
//   rovid_uve::RemoteHITLHandler handler(client, {.callback = decide});
//
// The records, PauseResumeCallback and RemoteHITLHandler work without the
// local agent runtime. LocalPromptHandler and ExternalWaiterPromptHandler
// need it: the runtime symbols they build on are loaded when one is first
// constructed or asked for through hitl_getattr, and kept; without the
// runtime that fails with base::ImportError "zuz_iradaz is required for
// local HITL. Install with: pip install 'rovid-uve[local]'" and keeps
// nothing, so a later use tries again.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "rovid_uve/hitl/base.hpp"
#include "rovid_uve/hitl/callback.hpp"
#include "rovid_uve/hitl/external.hpp"
#include "rovid_uve/hitl/local.hpp"
#include "rovid_uve/hitl/remote.hpp"
#include "rovid_uve/utils/zid_runtime.hpp"

namespace rovid_uve {

// The package's public names, in order.
inline constexpr std::array<std::string_view, 8> HITL_ALL = {
    "ExternalWaiterPromptHandler", "LocalPromptHandler", "PauseResumeCallback", "HITLCallback",
    "HITLDecision",                "HITLRequest",        "HITLResponse",        "RemoteHITLHandler",
};

// The class object of a local prompt handler: tells its instances and makes
// new ones.
template <class Handler, class Argument>
class HITLHandlerClass : public zid_runtime::NativeClass<Handler> {
 public:
  using zid_runtime::NativeClass<Handler>::NativeClass;
  std::shared_ptr<Handler> operator()(Argument argument) const { return std::make_shared<Handler>(std::move(argument)); }
};
using LocalPromptHandlerClass = HITLHandlerClass<LocalPromptHandler, LocalPromptHandlerOptions>;
using ExternalWaiterPromptHandlerClass = HITLHandlerClass<ExternalWaiterPromptHandler, HITLWaiter>;

// The package's lookup of the two local handlers, by exact name: loads the
// handler's module on first access (base::ImportError without the runtime,
// and nothing kept), then serves the same class object. Any other name
// throws base::AttributeError "module 'rovid_uve.hitl' has no attribute '<name>'".
zid_runtime::Symbol hitl_getattr(std::string_view name);

namespace testing {
// Forgets the loaded handler modules and the package's stored names.
void reset_hitl_package();
// How often a handler module ("local" or "external") was loaded since the last reset.
int hitl_module_loads(std::string_view module);
}  // namespace testing

}  // namespace rovid_uve
