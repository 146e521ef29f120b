#include "rovid_uve/hitl/external.hpp"

#include <algorithm>

#include "base/errors.hpp"
#include "base/logging.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "rovid_uve/hitl/detail/external_internal.hpp"
#include "rovid_uve/hitl/detail/local_runtime_internal.hpp"

namespace rovid_uve {

namespace {
base::logging::Logger& log() { return hitl_external_logger(); }

HITLWaiter with_stop_token(HITLPlainWaiter waiter) {
  if (!waiter) return {};
  return [waiter = std::move(waiter)](const std::string& id, int timeout, std::stop_token) { return waiter(id, timeout); };
}
}  // namespace

base::logging::Logger& hitl_external_logger() {
  static base::logging::Logger& logger = base::logging::get_logger("rovid_uve.hitl.external");
  return logger;
}

namespace detail {
std::pair<std::string, std::optional<std::string>> normalize_waiter_result(const std::string& expected_request_id,
                                                                           const base::Json& result) {
  const std::pair<std::string, std::optional<std::string>> skipped{"skipped", std::nullopt};
  if (!result.is_object()) return skipped;
  auto id = result.find("request_id");
  if (id == result.end() || !id->is_string() || id->get<std::string>() != expected_request_id) {
    log().warning("HITL waiter response for request %s has mismatched request_id %s; defaulting to skipped",
                  expected_request_id, id == result.end() ? std::string("None") : base::py_repr(*id));
    return skipped;
  }
  auto decision = result.find("decision");
  if (decision == result.end() || !decision->is_string()) return skipped;
  const std::string normalized = base::pytext::lower(base::pytext::strip(decision->get<std::string>()));
  if (std::find(kSupportedDecisions.begin(), kSupportedDecisions.end(), normalized) == kSupportedDecisions.end()) {
    log().warning("Unsupported HITL waiter decision %s; defaulting to skipped", base::py_repr(*decision));
    return skipped;
  }
  std::optional<std::string> operator_input;
  if (auto input = result.find("operator_input"); input != result.end() && input->is_string()) {
    operator_input = input->get<std::string>();
  }
  return {normalized, operator_input};
}
}  // namespace detail

ExternalWaiterPromptHandler::ExternalWaiterPromptHandler(HITLPlainWaiter waiter)
    : ExternalWaiterPromptHandler(with_stop_token(std::move(waiter))) {}

ExternalWaiterPromptHandler::ExternalWaiterPromptHandler(HITLWaiter waiter)
    : symbols_(detail::external_module().load()) {
  symbols_->base->construct(*this);
  if (!waiter) throw base::TypeError("hitl_waiter must be callable as await waiter(request_id, timeout_seconds)");
  waiter_ = std::move(waiter);
}

ExternalWaiterPromptHandler::~ExternalWaiterPromptHandler() {
  std::vector<std::shared_ptr<detail::WaiterTask>> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) task->thread.request_stop();
  tasks.clear();  // joins them
}

void ExternalWaiterPromptHandler::attach_manager(std::shared_ptr<zid_runtime::ApprovalManager> manager) {
  std::lock_guard lock(mutex_);
  manager_ = std::move(manager);
}

std::shared_ptr<zid_runtime::ApprovalManager> ExternalWaiterPromptHandler::manager() const {
  std::lock_guard lock(mutex_);
  return manager_;
}

zid_runtime::Symbol ExternalWaiterPromptHandler::prompt_for_decision(const zid_runtime::ApprovalRequest& request,
                                                                     int timeout_seconds,
                                                                     const std::optional<std::vector<std::string>>&) {
  const std::string request_id = request.request_id();
  auto task = std::make_shared<detail::WaiterTask>();
  detail::WaiterTask* record = task.get();
  task->thread = std::jthread([this, record, request_id, timeout_seconds](std::stop_token stop) {
    wait_and_resolve(request_id, timeout_seconds, stop);
    std::lock_guard lock(mutex_);
    record->finished = true;
  });
  std::vector<std::shared_ptr<detail::WaiterTask>> finished;
  {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<detail::WaiterTask>> kept;
    for (auto& t : tasks_) (t->finished ? finished : kept).push_back(std::move(t));
    kept.push_back(std::move(task));
    tasks_ = std::move(kept);
  }
  finished.clear();  // joins the finished ones, outside the lock
  return symbols_->make(request_id, "PENDING", "PENDING");
}

void ExternalWaiterPromptHandler::wait_and_resolve(const std::string& request_id, int timeout_seconds,
                                                   std::stop_token stop) {
  base::Json result;
  try {
    result = waiter_(request_id, timeout_seconds, stop);
  } catch (const base::TimeoutError&) {
    return;
  } catch (const std::exception& error) {
    log().warning("HITL waiter failed for request %s: %s", request_id, error.what());
    return;
  } catch (...) {
    log().warning("HITL waiter failed for request %s: %s", request_id, "unknown error");
    return;
  }
  if (!manager()) return;
  const auto [decision, operator_input] = detail::normalize_waiter_result(request_id, result);
  const auto current = manager();
  if (!current) return;
  try {
    current->resolve_pending_request(request_id, decision, operator_input);
  } catch (const std::exception& error) {
    log().warning("Late HITL waiter decision ignored for request %s: %s", request_id, error.what());
  } catch (...) {
    log().warning("Late HITL waiter decision ignored for request %s: %s", request_id, "unknown error");
  }
}

}  // namespace rovid_uve
