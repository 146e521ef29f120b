// Loading the runtime symbols that the local approval handlers build on.
// Each handler module resolves them once, on first use, and keeps them; a
// failed load keeps nothing, so the next use tries again.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "rovid_uve/hitl/local_runtime.hpp"

namespace rovid_uve::detail {

inline constexpr std::string_view kLocalHitlRequired =
    "zuz_iradaz is required for local HITL. Install with: pip install 'rovid-uve[local]'";

struct LocalApprovalSymbols {
  std::shared_ptr<const zid_runtime::PromptHandlerBaseClass> base;
  std::shared_ptr<const zid_runtime::ApprovalDecisionClass> decision;
  std::shared_ptr<const zid_runtime::DecisionTypeEnum> decision_type;

  // An ApprovalDecision of the kind named (APPROVED, REJECTED, SKIPPED, PENDING).
  zid_runtime::Symbol make(std::string request_id, std::string_view kind,
                           std::optional<std::string> operator_input) const {
    return decision->make(std::move(request_id), decision_type->member(kind), std::move(operator_input));
  }
};

// BasePromptHandler, ApprovalDecision and ApprovalDecisionType through
// import_zid_symbol. An import failure becomes base::ImportError
// kLocalHitlRequired with that failure as its cause; other failures (an
// invalid import mode) pass unchanged; a symbol of another kind than
// expected is a base::TypeError.
LocalApprovalSymbols resolve_local_approval_symbols();

// One handler module's symbols, loaded on first use.
class HandlerModule {
 public:
  std::shared_ptr<const LocalApprovalSymbols> load();
  void reset();
  int loads() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const LocalApprovalSymbols> symbols_;
  int loads_ = 0;
};

HandlerModule& local_module();     // rovid_uve.hitl.local
HandlerModule& external_module();  // rovid_uve.hitl.external

}  // namespace rovid_uve::detail
