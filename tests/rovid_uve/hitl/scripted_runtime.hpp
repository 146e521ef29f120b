// A scripted local agent runtime for the approval handlers' tests: the
// approval symbols installed in the runtime registry while it lives, request
// objects, and an approval manager that asks its prompt handler and, on a
// PENDING answer, waits until the request is resolved.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/errors.hpp"
#include "base/json.hpp"
#include "rovid_uve/hitl.hpp"
#include "rovid_uve/hitl/local_runtime.hpp"
#include "rovid_uve/utils/zid_runtime.hpp"

namespace zid_test {

namespace rt = rovid_uve::zid_runtime;

struct ScriptedMember : rt::EnumMember {
  ScriptedMember(std::string n, std::string v) : name_(std::move(n)), value_(std::move(v)) {}
  std::string_view name() const override { return name_; }
  std::string_view value() const override { return value_; }
  std::string name_, value_;
};

struct ScriptedDecisionType : rt::DecisionTypeEnum {
  ScriptedDecisionType() {
    for (auto [n, v] : {std::pair{"APPROVED", "approved"}, {"REJECTED", "rejected"}, {"SKIPPED", "skipped"},
                        {"PENDING", "pending"}}) {
      members.emplace(n, std::make_shared<const ScriptedMember>(n, v));
    }
  }
  std::string_view name() const override { return "ApprovalDecisionType"; }
  bool is_instance(const rt::Object& o) const override { return dynamic_cast<const ScriptedMember*>(&o) != nullptr; }
  std::shared_ptr<const rt::EnumMember> member(std::string_view n) const override {
    auto it = members.find(std::string(n));
    if (it == members.end()) throw base::AttributeError("type object 'ApprovalDecisionType' has no attribute '" + std::string(n) + "'");
    return it->second;
  }
  std::map<std::string, std::shared_ptr<const ScriptedMember>> members;
};

struct ScriptedDecision : rt::Object {
  std::string request_id;
  std::shared_ptr<const rt::EnumMember> decision;
  std::optional<std::string> operator_input;
  std::string kind() const { return std::string(decision->name()); }
};

struct ScriptedDecisionClass : rt::ApprovalDecisionClass {
  std::string_view name() const override { return "ApprovalDecision"; }
  bool is_instance(const rt::Object& o) const override { return dynamic_cast<const ScriptedDecision*>(&o) != nullptr; }
  rt::Symbol make(std::string request_id, std::shared_ptr<const rt::EnumMember> decision,
                  std::optional<std::string> operator_input) const override {
    auto d = std::make_shared<ScriptedDecision>();
    d->request_id = std::move(request_id);
    d->decision = std::move(decision);
    d->operator_input = std::move(operator_input);
    return d;
  }
};

struct ScriptedBaseHandler : rt::PromptHandlerBaseClass {
  std::string_view name() const override { return "BasePromptHandler"; }
  bool is_instance(const rt::Object& o) const override { return dynamic_cast<const rt::PromptHandler*>(&o) != nullptr; }
  void construct(rt::PromptHandler&) const override { ++constructed; }
  mutable std::atomic<int> constructed = 0;
};

struct ScriptedRequest : rt::ApprovalRequest {
  std::string id = "req-1";
  base::Json tool = "write_file";
  std::optional<base::Json> preview;
  std::optional<base::Json> ctx = base::Json::object();  // nothing: the request carries none

  std::string request_id() const override { return id; }
  base::Json tool_name() const override { return tool; }
  std::optional<base::Json> arguments_preview() const override { return preview; }
  base::Json context() const override {
    if (!ctx) throw base::AttributeError("'ApprovalRequest' object has no attribute 'context'");
    return *ctx;
  }
};

// The decision a scripted decision record holds.
inline const ScriptedDecision& decision_of(const rt::Symbol& symbol) {
  return dynamic_cast<const ScriptedDecision&>(*symbol);
}

class ScriptedApprovalManager : public rt::ApprovalManager {
 public:
  struct Outcome {
    std::string decision;
    std::optional<std::string> operator_input;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  // As the runtime does: asks the handler; a PENDING answer waits for
  // resolve_pending_request (at most `wait` seconds; nothing then).
  std::optional<Outcome> request_approval(rt::PromptHandler& handler, const rt::ApprovalRequest& request,
                                          int timeout_seconds, double wait = 5.0) {
    const rt::Symbol symbol = handler.prompt_for_decision(request, timeout_seconds, std::nullopt);
    const auto& answer = decision_of(symbol);
    if (answer.kind() != "PENDING") return Outcome{std::string(answer.decision->value()), answer.operator_input};
    std::unique_lock lock(mutex_);
    pending_.insert(answer.request_id);
    const bool settled = cv_.wait_for(lock, std::chrono::duration<double>(wait),
                                      [&] { return resolved_.contains(answer.request_id); });
    pending_.erase(answer.request_id);
    if (!settled) return std::nullopt;
    return resolved_[answer.request_id];
  }

  void resolve_pending_request(const std::string& request_id, const std::string& decision,
                               const std::optional<std::string>& operator_input) override {
    std::lock_guard lock(mutex_);
    if (!pending_.contains(request_id)) throw base::ValueError("Request " + request_id + " is not pending");
    if (decision != "approved" && decision != "rejected" && decision != "skipped") {
      throw base::ValueError("Unknown decision " + decision);
    }
    resolved_[request_id] = Outcome{decision, operator_input};
    cv_.notify_all();
  }

  void expect_pending(const std::string& request_id) {
    std::lock_guard lock(mutex_);
    pending_.insert(request_id);
  }
  std::optional<Outcome> resolved(const std::string& request_id) {
    std::lock_guard lock(mutex_);
    auto it = resolved_.find(request_id);
    if (it == resolved_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::set<std::string> pending_;
  std::map<std::string, Outcome> resolved_;
};

// Installs the runtime's approval module (or, with `legacy`, its older
// modules) while it lives, and starts and ends with the approval package's
// handler modules unloaded.
class ScriptedRuntime {
 public:
  explicit ScriptedRuntime(bool legacy = false) {
    rovid_uve::testing::reset_hitl_package();
    if (legacy) {
      rt::install_module(std::make_shared<rt::Module>("zuz_iradaz.agent.hitl.prompt.base",
                                                      std::map<std::string, rt::Symbol, std::less<>>{{"BasePromptHandler", base}}));
      rt::install_module(std::make_shared<rt::Module>(
          "zuz_iradaz.schema.hitl",
          std::map<std::string, rt::Symbol, std::less<>>{{"ApprovalDecision", decision}, {"ApprovalDecisionType", types}}));
    } else {
      rt::install_module(std::make_shared<rt::Module>(
          "zuz_iradaz.integration.hitl",
          std::map<std::string, rt::Symbol, std::less<>>{
              {"BasePromptHandler", base}, {"ApprovalDecision", decision}, {"ApprovalDecisionType", types}}));
    }
  }
  ~ScriptedRuntime() { rovid_uve::testing::reset_hitl_package(); }

  std::shared_ptr<ScriptedBaseHandler> base = std::make_shared<ScriptedBaseHandler>();
  std::shared_ptr<ScriptedDecisionClass> decision = std::make_shared<ScriptedDecisionClass>();
  std::shared_ptr<ScriptedDecisionType> types = std::make_shared<ScriptedDecisionType>();

 private:
  rt::ScopedRuntime scope_;  // empties the registry before the installation and after
};

}  // namespace zid_test
