// The approval handler of local runs whose caller answers approvals itself.
//
//   auto handler = std::make_shared<ExternalWaiterPromptHandler>(
//       [&](const std::string& request_id, int timeout_seconds, std::stop_token stop) {
//         return my_ui.wait_for_decision(request_id, timeout_seconds, stop);
//       });
//   handler->attach_manager(approval_manager);
//
// Asked for a decision, it answers at once with the runtime's PENDING
// decision (operator input "PENDING"), so the runtime announces the pending
// request and waits on its approval manager, and calls the waiter on a
// thread of its own. The waiter returns a JSON object with the "request_id"
// it was given, a "decision" ("approved", "rejected" or "skipped", in any
// letter case and with blanks around) and optionally an "operator_input"
// text; the request is then settled through the manager attached at that
// moment. An answer of another shape settles it as "skipped"; a waiter that
// fails with base::TimeoutError leaves it pending silently, any other
// failure with a warning; without a manager the answer goes nowhere.
//
// Threads: the handler owns the waiter threads; its destructor asks them to
// stop (through the stop token, for waiters that take one) and joins them.
//
// Needs the local agent runtime: without it, construction throws
// base::ImportError "zuz_iradaz is required for local HITL. Install with:
// pip install 'rovid-uve[local]'". Logger: "rovid_uve.hitl.external".
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "rovid_uve/hitl/local_runtime.hpp"

namespace base::logging {
class Logger;
}

namespace rovid_uve {

namespace detail {
struct LocalApprovalSymbols;
struct WaiterTask;
}  // namespace detail

// "rovid_uve.hitl.external"
base::logging::Logger& hitl_external_logger();

// The caller's waiter: the request id and the time-out in seconds (and a
// stop token, asked when the handler goes) give the answer object.
using HITLWaiter = std::function<base::Json(const std::string& request_id, int timeout_seconds, std::stop_token)>;
using HITLPlainWaiter = std::function<base::Json(const std::string& request_id, int timeout_seconds)>;

class ExternalWaiterPromptHandler : public zid_runtime::PromptHandler {
 public:
  // base::TypeError "hitl_waiter must be callable as await waiter(request_id,
  // timeout_seconds)" for an empty waiter.
  explicit ExternalWaiterPromptHandler(HITLWaiter waiter);
  explicit ExternalWaiterPromptHandler(HITLPlainWaiter waiter);
  ~ExternalWaiterPromptHandler() override;
  ExternalWaiterPromptHandler(const ExternalWaiterPromptHandler&) = delete;
  ExternalWaiterPromptHandler& operator=(const ExternalWaiterPromptHandler&) = delete;

  // The manager through which answers settle requests; replaces any earlier one.
  void attach_manager(std::shared_ptr<zid_runtime::ApprovalManager> manager);

  // PENDING at once; the waiter is called on a thread of the handler.
  zid_runtime::Symbol prompt_for_decision(
      const zid_runtime::ApprovalRequest& request, int timeout_seconds,
      const std::optional<std::vector<std::string>>& context_keys = std::nullopt) override;

 private:
  void wait_and_resolve(const std::string& request_id, int timeout_seconds, std::stop_token stop);
  std::shared_ptr<zid_runtime::ApprovalManager> manager() const;

  std::shared_ptr<const detail::LocalApprovalSymbols> symbols_;
  HITLWaiter waiter_;
  mutable std::mutex mutex_;
  std::shared_ptr<zid_runtime::ApprovalManager> manager_;       // under mutex_
  std::vector<std::shared_ptr<detail::WaiterTask>> tasks_;       // under mutex_
};

}  // namespace rovid_uve
