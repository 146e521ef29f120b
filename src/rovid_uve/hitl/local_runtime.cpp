#include "rovid_uve/hitl/detail/local_runtime_internal.hpp"

#include "base/errors.hpp"
#include "rovid_uve/utils/zid_imports.hpp"

namespace rovid_uve::detail {

namespace {
template <class T>
std::shared_ptr<const T> resolve(std::string_view name) {
  zid_runtime::Symbol symbol;
  try {
    symbol = import_zid_symbol(name);
  } catch (const base::ImportError&) {
    throw base::ImportError(std::string(kLocalHitlRequired), std::current_exception());
  }
  auto typed = std::dynamic_pointer_cast<const T>(symbol);
  if (!typed) throw base::TypeError("The runtime's " + std::string(name) + " is not the expected kind of object");
  return typed;
}
}  // namespace

LocalApprovalSymbols resolve_local_approval_symbols() {
  LocalApprovalSymbols symbols;
  symbols.base = resolve<zid_runtime::PromptHandlerBaseClass>("BasePromptHandler");
  symbols.decision = resolve<zid_runtime::ApprovalDecisionClass>("ApprovalDecision");
  symbols.decision_type = resolve<zid_runtime::DecisionTypeEnum>("ApprovalDecisionType");
  return symbols;
}

std::shared_ptr<const LocalApprovalSymbols> HandlerModule::load() {
  std::lock_guard lock(mutex_);
  if (!symbols_) {
    symbols_ = std::make_shared<const LocalApprovalSymbols>(resolve_local_approval_symbols());
    ++loads_;
  }
  return symbols_;
}

void HandlerModule::reset() {
  std::lock_guard lock(mutex_);
  symbols_.reset();
  loads_ = 0;
}

int HandlerModule::loads() const {
  std::lock_guard lock(mutex_);
  return loads_;
}

HandlerModule& local_module() {
  static HandlerModule module;
  return module;
}

HandlerModule& external_module() {
  static HandlerModule module;
  return module;
}

}  // namespace rovid_uve::detail
